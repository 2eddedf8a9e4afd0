"""Open and Save through the real menu and dialogs: bytes on disk, the dialogs'
memory, cancel, placement and modality, and a failing open."""
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(__file__))
from harness import Skip, options, require_root, run, wait_until  # noqa: E402
from editor import (OPEN_TITLE, SAVE_TITLE, accessible_names, accessible_texts,  # noqa: E402
                    answer, back_in_main_window, cancel, command, drain_kernel_log,
                    error_box_closed, enter_name, open_file, read, save_file, saved,
                    start_read_aloud, text, wait_for_text, write)

PLACEMENT_SCREEN = "1920x1200x24"
NOBODY = 65534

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


def getfacl(path):
    return subprocess.run(["getfacl", "-c", path], capture_output=True, check=True).stdout


def test_save_keeps_the_acl_and_user_attributes(desktop):
    """Root saves a file that an ACL shares with user 65534: the ACL, the
    owning group's own entry and the user attributes stay, and that user
    still reads the new content."""
    require_root("saving another user's shared file")
    if not (shutil.which("setfacl") and shutil.which("getfacl")):
        raise Skip("setfacl and getfacl (package acl) are needed")
    os.chmod(desktop.home, 0o755)
    target = os.path.join(desktop.home, "shared.txt")
    write(target, b"old\r\n")
    os.chmod(target, 0o640)
    if subprocess.run(["setfacl", "-m", f"u:{NOBODY}:rw", target]).returncode != 0:
        raise Skip("this file system refuses ACLs")
    try:
        os.setxattr(target, "user.origin", b"typed at home")
    except OSError:
        raise Skip("this file system refuses user attributes")
    acl = getfacl(target)
    inode = os.stat(target).st_ino
    desktop.start()
    open_file(desktop, target)
    desktop.type("new ")
    save_file(desktop, target)
    saved(target, b"new old\r\n")
    assert os.stat(target).st_ino != inode
    assert getfacl(target) == acl, getfacl(target)
    assert os.getxattr(target, "user.origin") == b"typed at home"
    as_nobody = subprocess.run(["cat", target], user=NOBODY, group=NOBODY, extra_groups=[],
                               capture_output=True)
    assert as_nobody.stdout == b"new old\r\n", as_nobody.stderr


def test_a_long_name_is_replaced_whole(desktop):
    """A name too long for the temporary name's additions is still replaced
    by a new file, not written over in place."""
    folder = os.path.join(desktop.home, "long")
    os.mkdir(folder)
    name = "č" * 124 + ".txt"
    target = os.path.join(folder, name)
    write(target, b"old")
    inode = os.stat(target).st_ino
    desktop.start()
    desktop.type("new")
    save_file(desktop, target)
    saved(target, b"new")
    assert os.stat(target).st_ino != inode
    assert os.listdir(folder) == [name]


def test_a_save_removes_what_killed_saves_left(desktop):
    """As user 65534: the temporary file that a killed save of the file left
    goes; what is not certainly one stays."""
    require_root("working as user 65534")
    os.chmod(desktop.home, 0o711)
    folder = os.path.join(desktop.home, "work")
    os.mkdir(folder)
    os.chown(folder, NOBODY, NOBODY)
    theirs = ".x.txt.pero-R00tXy"
    kept = [".x.txt.backup", ".x.txt.pero-k3X9q", ".y.txt.pero-k3X9qa", theirs]
    for name in ["x.txt", ".x.txt.pero-k3X9qa"] + kept:
        write(os.path.join(folder, name), b"left")
        if name != theirs:
            os.chown(os.path.join(folder, name), NOBODY, NOBODY)
    target = os.path.join(folder, "x.txt")
    desktop.start(user=NOBODY, cwd=folder)
    assert os.stat(f"/proc/{desktop.program.pid}").st_uid == NOBODY
    desktop.type("new")
    save_file(desktop, target)
    saved(target, b"new")
    assert os.stat(target).st_uid == NOBODY
    assert sorted(os.listdir(folder)) == sorted(kept + ["x.txt"])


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


# What comes before a name is typed in a dialog that opens in folder B, not
# the one the program started in, with B/long.txt there: each step is
# (command, name in B) or (command, None) for a cancelled dialog. The last
# column is the dialog typed into and whether the name is typed in full.
# Copied from the text area, line breaks come as LF alone.
LONG = b"old bytes of long.txt\n" * 40
TYPED_AFTER = [
    ("save_elsewhere", [(SAVE_TITLE, "saved")], SAVE_TITLE, "full"),
    ("save_elsewhere_bare_name", [(SAVE_TITLE, "saved")], SAVE_TITLE, "bare"),
    ("cancelled_save", [(SAVE_TITLE, "saved"), (SAVE_TITLE, None)], SAVE_TITLE, "full"),
    ("cancelled_open", [(SAVE_TITLE, "saved"), (OPEN_TITLE, None)], SAVE_TITLE, "full"),
    ("save_of_the_same_file", [(SAVE_TITLE, "long.txt")], SAVE_TITLE, "full"),
    ("open_elsewhere", [(OPEN_TITLE, "saved")], OPEN_TITLE, "full"),
    ("open_elsewhere_bare_name", [(OPEN_TITLE, "saved")], OPEN_TITLE, "bare"),
]


def typed_name_is_confirmed(steps, title, typed):
    """The name typed key by key, read by a screen reader meanwhile, is the
    one the dialog takes on Return."""
    @options(accessibility=True)
    def test(desktop):
        folder = os.path.join(desktop.home, "B")
        os.mkdir(folder)
        long_path = os.path.join(folder, "long.txt")
        write(long_path, LONG)
        write(os.path.join(folder, "saved"), b"saved before")
        start_read_aloud(desktop)
        desktop.type("first")
        for command_title, name in steps:
            if name is None:
                command(desktop, command_title)
                cancel(desktop, command_title)
            elif command_title == SAVE_TITLE:
                save_file(desktop, os.path.join(folder, name))
                saved(os.path.join(folder, name), b"first")
            else:
                open_file(desktop, os.path.join(folder, name))
        desktop.key("ctrl+End")
        desktop.type(" last")
        command(desktop, title)
        name = long_path if typed == "full" else "long.txt"
        desktop.key("ctrl+a")
        desktop.type(name)
        wait_until(lambda: name in accessible_texts(desktop, title), timeout=30,
                   what=f"the {title} dialog read aloud holding {name}")
        desktop.key("Return")
        back_in_main_window(desktop, title)
        if title == SAVE_TITLE:
            before = b"saved before" if steps[0][0] == OPEN_TITLE else b"first"
            saved(long_path, before + b" last")
        else:
            wait_for_text(desktop, LONG)
    return test


# Typed key by key through folders whose listing must neither wait nor cost
# a key: /proc with /proc/kmsg in it, /sys, /dev, and a folder of many
# files and a FIFO. Each is the path typed and the text it loads, or None
# for a name that ends in the error box.
def test_paths_typed_through_system_folders_arrive_whole(desktop):
    many = os.path.join(desktop.home, "many")
    os.mkdir(many)
    for n in range(100000):
        open(os.path.join(many, f"{n:06d}.txt"), "wb").close()
    os.mkfifo(os.path.join(many, "pipe"))
    write(os.path.join(many, "target.txt"), LONG)
    cases = [("/proc/cpuinfo", b"processor"), ("/sys/class/net/lo/address", b"00:00:00"),
             ("/dev/null", None), (os.path.join(many, "target.txt"), LONG)]
    drain_kernel_log()
    desktop.start()
    for path, start in cases:
        if not os.path.exists(path):
            continue
        command(desktop, OPEN_TITLE)
        desktop.key("ctrl+a")
        desktop.type(path)
        desktop.key("Return")
        if start is None:
            error_box_closed(desktop)
            continue
        back_in_main_window(desktop, OPEN_TITLE)
        wait_until(lambda: text(desktop).startswith(start), what=f"the text of {path}")


# Qt's dialog reads a name with a double quote as a list of quoted names;
# each is typed in full in a dialog that opens in the home folder, where
# files named as the parts between the quotes lie.
QUOTED = ['a"b.txt', '"whole".txt', 'it"s "fine".txt', 'end"', '"']


def test_names_with_quotes_are_taken_whole(desktop):
    folder = os.path.join(desktop.home, "x")
    os.mkdir(folder)
    parts = ["b.txt", "whole", "s ", "fine"]
    for part in parts:
        write(os.path.join(desktop.home, part), b"part")
    os.mkdir(os.path.join(folder, 'sub"dir'))
    desktop.start()
    desktop.type("text")
    for name in QUOTED:
        command(desktop, SAVE_TITLE)
        answer(desktop, SAVE_TITLE, os.path.join(folder, name))
        saved(os.path.join(folder, name), b"text")
    # A folder so named is entered, and a name typed there lands in it.
    command(desktop, SAVE_TITLE)
    enter_name(desktop, os.path.join(folder, 'sub"dir'))
    desktop.key("Return")
    answer(desktop, SAVE_TITLE, 'in"side')
    saved(os.path.join(folder, 'sub"dir', 'in"side'), b"text")
    assert sorted(os.listdir(folder)) == sorted(QUOTED + ['sub"dir'])
    assert all(read(os.path.join(desktop.home, part)) == b"part" for part in parts)
    write(os.path.join(folder, 'it"s "fine".txt'), b"opened\r\n")
    open_file(desktop, os.path.join(folder, 'it"s "fine".txt'))
    wait_for_text(desktop, b"opened\n")


# Names are bytes: a name that does not decode is listed, shown with U+FFFD
# for its byte, and taken from the list with the keyboard or pasted as
# shown, it is the file of those bytes, for Open and Save alike.
def pick_listed(desktop, title, start):
    """Runs Open or Save in the folder it remembers and takes the row whose
    name starts with `start` from the list, once it is listed."""
    command(desktop, title)
    wait_until(lambda: [name for name in accessible_names(desktop, title)
                        if name.startswith(start)], timeout=30,
               what=f"a row starting with {start} in the {title} dialog")
    desktop.key("shift+Tab")
    desktop.type(start)
    desktop.key("Return")
    back_in_main_window(desktop, title)


@options(accessibility=True)
def test_names_that_do_not_decode_keep_their_bytes(desktop):
    shown = os.path.join(desktop.home, "names")
    folder = shown.encode()
    os.mkdir(folder)
    write(folder + b"/caf\xe9.txt", b"cafe bytes\r\n")
    write(folder + b"/plain.txt", b"plain")
    os.mkdir(folder + b"/d\xff")
    start_read_aloud(desktop)
    open_file(desktop, os.path.join(shown, "plain.txt"))
    pick_listed(desktop, OPEN_TITLE, "caf")
    wait_for_text(desktop, b"cafe bytes\n")
    save_file(desktop, os.path.join(shown, "plain.txt"))
    desktop.type("more")
    pick_listed(desktop, SAVE_TITLE, "caf")
    saved(folder + b"/caf\xe9.txt", b"cafe bytes\r\nmore")
    save_file(desktop, os.path.join(shown, "d\ufffd", "new.txt"))
    saved(folder + b"/d\xff/new.txt", b"cafe bytes\r\nmore")
    write(folder + b"/caf\xe9.txt", b"pasted\r\n")
    open_file(desktop, os.path.join(shown, "caf\ufffd.txt"))
    wait_for_text(desktop, b"pasted\n")
    assert sorted(os.listdir(folder)) == [b"caf\xe9.txt", b"d\xff", b"plain.txt"]
    assert os.listdir(folder + b"/d\xff") == [b"new.txt"]

for case, steps, title, typed in TYPED_AFTER:
    globals()[f"test_typed_name_is_confirmed_after_{case}"] = typed_name_is_confirmed(
        steps, title, typed)

run(globals())
