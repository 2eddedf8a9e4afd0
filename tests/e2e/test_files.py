"""Open and Save through the real menu and dialogs: bytes on disk, the dialogs'
memory, cancel, placement and modality, and a failing open."""
import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
from harness import options, run, wait_until  # noqa: E402
from editor import (OPEN_TITLE, SAVE_TITLE, answer, cancel, command,  # noqa: E402
                    error_box_closed, open_file, read, save_file, saved, write)

PLACEMENT_SCREEN = "1920x1200x24"

# Every kind of line break, a byte-order mark, invalid UTF-8 and byte 26.
MIXED = b"\xef\xbb\xbfone\ntwo\r\nthree\rfour\n\r\xc3\x28\xff\x1a\r\r\nend\r"
MIXED_LOADED = (b"\xef\xbb\xbfone\r\ntwo\r\nthree\r\nfour\r\n\r\n\xc3\x28\xff\x1a\r\n"
                b"\r\nend\r\n")


def test_open_then_save_writes_the_normalised_bytes(desktop):
    source = os.path.join(desktop.home, "mixed.txt")
    write(source, MIXED)
    write(os.path.join(desktop.home, "empty.txt"), b"")
    desktop.start()
    open_file(desktop, source)
    # A name with spaces and Czech letters, typed without an extension.
    target = os.path.join(desktop.home, "kopie č. 1")
    save_file(desktop, target)
    saved(target, MIXED_LOADED)
    assert read(source) == MIXED
    open_file(desktop, os.path.join(desktop.home, "empty.txt"))
    save_file(desktop)
    saved(target, b"")
    assert not [name for name in os.listdir(desktop.home) if name.startswith(".kopie")]


def test_each_dialog_remembers_its_own_name_and_cancel_changes_nothing(desktop):
    source = os.path.join(desktop.home, "source.txt")
    target = os.path.join(desktop.home, "target.txt")
    write(source, b"first")
    desktop.start()
    open_file(desktop, source)
    save_file(desktop, target)
    saved(target, b"first")

    # Both dialogs offer their own last name; Return takes it.
    write(source, b"second")
    open_file(desktop)
    save_file(desktop)
    saved(target, b"second")
    assert read(source) == b"second"

    # A cancelled dialog keeps the name from before.
    write(source, b"third")
    command(desktop, OPEN_TITLE)
    desktop.key("ctrl+a")
    desktop.type(os.path.join(desktop.home, "never.txt"))
    cancel(desktop, OPEN_TITLE)
    command(desktop, SAVE_TITLE)
    cancel(desktop, SAVE_TITLE)
    open_file(desktop)
    save_file(desktop)
    saved(target, b"third")
    assert not os.path.exists(os.path.join(desktop.home, "never.txt"))


@options(screen=PLACEMENT_SCREEN)
def test_dialog_is_placed_on_the_monitor_and_blocks_the_main_window(desktop):
    source = os.path.join(desktop.home, "kept.txt")
    write(source, b"kept\r\n")
    desktop.start()
    open_file(desktop, source)
    dialog = command(desktop, SAVE_TITLE)
    screen = tuple(int(v) for v in PLACEMENT_SCREEN.split("x")[:2])

    def placed():
        x, y, width, height = desktop.outer_frame(dialog)
        return (x, y) == ((screen[0] - width) // 2, (screen[1] - height) // 3)

    wait_until(placed, timeout=3, what=f"the dialog placed, frame {desktop.outer_frame(dialog)}")
    # A click on Soubor opens no menu, so "n" cannot run New.
    desktop.click(20, 8)
    desktop.key("n")
    assert desktop.find_window(SAVE_TITLE)
    answer(desktop, SAVE_TITLE, os.path.join(desktop.home, "out.txt"))
    saved(os.path.join(desktop.home, "out.txt"), b"kept\r\n")


def test_missing_file_shows_the_error_box_and_the_program_goes_on(desktop):
    source = os.path.join(desktop.home, "present.txt")
    write(source, b"present")
    desktop.start()
    open_file(desktop, source)
    command(desktop, OPEN_TITLE)
    desktop.key("ctrl+a")
    desktop.type(os.path.join(desktop.home, "missing.txt"))
    desktop.key("Return")
    error_box_closed(desktop)
    save_file(desktop, os.path.join(desktop.home, "after.txt"))
    saved(os.path.join(desktop.home, "after.txt"), b"present")
    assert desktop.program.poll() is None


run(globals())
