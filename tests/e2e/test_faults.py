"""Faults met through the real menus and dialogs: the chosen folder removed or
made read-only while the save dialog is open, a full disk, and names of
things that are not files. Each ends in the error box, with the files on
disk untouched and the program going on."""
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
from harness import Skip, require_root, run, wait_until  # noqa: E402
from editor import OPEN_TITLE, SAVE_TITLE, error_box_closed, read, write  # noqa: E402


def command(desktop, title):
    """Runs Open or Save from the Soubor menu and waits for its dialog."""
    desktop.key("alt+s")
    time.sleep(0.3)
    desktop.key(*["Down"] * (1 if title == OPEN_TITLE else 2), "Return")
    dialog = wait_until(lambda: desktop.find_window(title), what=f"the {title} dialog")
    wait_until(lambda: desktop.active_window() == dialog, what=f"the {title} dialog active")
    time.sleep(0.2)
    return dialog


def type_name(desktop, name):
    desktop.key("ctrl+a")
    desktop.type(name)


def confirm(desktop, title):
    desktop.key("Return")
    wait_until(lambda: desktop.find_window(title) is None, what=f"the {title} dialog to close")


def save_as(desktop, path):
    command(desktop, SAVE_TITLE)
    type_name(desktop, path)
    confirm(desktop, SAVE_TITLE)
    wait_until(lambda: desktop.active_window() == desktop.window, what="the main window active")
    time.sleep(0.3)


def open_file(desktop, path):
    command(desktop, OPEN_TITLE)
    type_name(desktop, path)
    confirm(desktop, OPEN_TITLE)


def goes_on(desktop, text):
    """The program still runs and saves what it holds."""
    after = os.path.join(desktop.home, "after.txt")
    save_as(desktop, after)
    wait_until(lambda: os.path.exists(after) and read(after) == text,
               what=f"{after} to hold {text!r}")
    assert desktop.program.poll() is None


def mount(*argv):
    return subprocess.run(["mount", *argv], capture_output=True).returncode == 0


class Mounted:
    """A mount made for one test, undone when it ends; None when mounting is
    not allowed here."""

    def __init__(self, path):
        self.path = path

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        subprocess.run(["umount", "-l", self.path], capture_output=True)


def test_folder_removed_while_the_save_dialog_is_open(desktop):
    folder = os.path.join(desktop.home, "gone")
    os.mkdir(folder)
    desktop.start()
    desktop.type("kept")
    command(desktop, SAVE_TITLE)
    type_name(desktop, os.path.join(folder, "x.txt"))
    os.rmdir(folder)
    desktop.key("Return")
    error_box_closed(desktop)
    assert not os.path.exists(folder)
    goes_on(desktop, b"kept")


def test_folder_made_read_only_while_the_save_dialog_is_open(desktop):
    require_root("a read-only bind mount")
    folder = os.path.join(desktop.home, "frozen")
    os.mkdir(folder)
    target = os.path.join(folder, "x.txt")
    write(target, b"old\r\n")
    desktop.start()
    desktop.type("new")
    command(desktop, SAVE_TITLE)
    type_name(desktop, target)
    with Mounted(folder):
        if not (mount("--bind", folder, folder) and
                mount("-o", "remount,bind,ro", folder)):
            raise Skip("a read-only bind mount is not allowed here")
        desktop.key("Return")
        error_box_closed(desktop)
        assert read(target) == b"old\r\n"
        assert os.listdir(folder) == ["x.txt"]
    goes_on(desktop, b"new")


def test_full_disk_reports_a_write_error_and_keeps_the_old_file(desktop):
    require_root("mounting a small tmpfs")
    source = os.path.join(desktop.home, "large.txt")
    write(source, b"".join(b"%09d\r\n" % n for n in range(30000)))
    disk = os.path.join(desktop.home, "disk")
    os.mkdir(disk)
    with Mounted(disk):
        if not mount("-t", "tmpfs", "-o", "size=64k", "tmpfs", disk):
            raise Skip("tmpfs cannot be mounted here")
        target = os.path.join(disk, "x.txt")
        write(target, b"old\r\n")
        desktop.start()
        open_file(desktop, source)
        wait_until(lambda: desktop.active_window() == desktop.window, what="the main window")
        time.sleep(0.3)
        command(desktop, SAVE_TITLE)
        type_name(desktop, target)
        desktop.key("Return")
        error_box_closed(desktop)
        assert read(target) == b"old\r\n"
        assert os.listdir(disk) == ["x.txt"]
    goes_on(desktop, read(source))


def test_names_of_non_files_fail_at_once(desktop):
    fifo = os.path.join(desktop.home, "fifo")
    os.mkfifo(fifo)
    desktop.start()
    desktop.type("kept")
    for name in (fifo, "/dev/zero"):
        command(desktop, OPEN_TITLE)
        type_name(desktop, name)
        desktop.key("Return")
        error_box_closed(desktop)
    goes_on(desktop, b"kept")


run(globals())
