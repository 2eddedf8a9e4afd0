"""Faults met through the real menus and dialogs: the chosen folder removed or
made read-only while the save dialog is open, a full disk, and names of
things that are not files. Each ends in the error box, with the files on
disk untouched and the program going on."""
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(__file__))
from harness import Skip, require_root, run  # noqa: E402
from editor import (OPEN_TITLE, SAVE_TITLE, back_in_main_window, command,  # noqa: E402
                    drain_kernel_log, enter_name, error_box_closed, keys_handled, open_file,
                    read, save_file, saved, write)


NOBODY = 65534


def goes_on(desktop, text):
    """The program still runs and saves what it holds."""
    after = os.path.join(desktop.home, "after.txt")
    save_file(desktop, after)
    saved(after, text)
    assert desktop.program.poll() is None


def mount(*argv):
    return subprocess.run(["mount", *argv], capture_output=True).returncode == 0


class Mounted:
    """A mount made for one test, undone when it ends."""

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
    enter_name(desktop, os.path.join(folder, "x.txt"))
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
    enter_name(desktop, target)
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
        command(desktop, SAVE_TITLE)
        enter_name(desktop, target)
        desktop.key("Return")
        error_box_closed(desktop)
        assert read(target) == b"old\r\n"
        assert os.listdir(disk) == ["x.txt"]
    goes_on(desktop, read(source))


def test_full_disk_keeps_an_edited_file_with_two_names(desktop):
    """As user 65534: a file with a second name is written in place; one
    character typed into it needs a page the full disk does not have."""
    require_root("mounting a small tmpfs and working as user 65534")
    os.chmod(desktop.home, 0o777)
    disk = os.path.join(desktop.home, "disk")
    os.mkdir(disk)
    with Mounted(disk):
        if not mount("-t", "tmpfs", "-o", f"size=256k,uid={NOBODY},gid={NOBODY}", "tmpfs", disk):
            raise Skip("tmpfs cannot be mounted here")
        target = os.path.join(disk, "x.txt")
        old = b"".join(b"%09d\r\n" % n for n in range(15000))[:160 * 1024]
        write(target, old)
        os.chown(target, NOBODY, NOBODY)
        os.link(target, os.path.join(disk, "other name"))
        filler = os.open(os.path.join(disk, "filler"), os.O_WRONLY | os.O_CREAT)
        try:
            while os.write(filler, b"f" * 4096) == 4096:
                pass
        except OSError:
            pass
        os.close(filler)
        desktop.start(user=NOBODY)
        assert os.stat(f"/proc/{desktop.program.pid}").st_uid == NOBODY
        open_file(desktop, target)
        desktop.type("x")
        keys_handled(desktop)
        command(desktop, SAVE_TITLE)
        enter_name(desktop, target)
        desktop.key("Return")
        error_box_closed(desktop)
        assert read(target) == old
        assert sorted(os.listdir(disk)) == ["filler", "other name", "x.txt"]
    goes_on(desktop, b"x" + old)


def join_memory_group(pid, limit):
    """Puts the process in a memory cgroup of its own with this limit in
    bytes; returns a function that takes it out and removes the group."""
    for root, limit_file in (("/sys/fs/cgroup/memory", "memory.limit_in_bytes"),
                             ("/sys/fs/cgroup", "memory.max")):
        group = os.path.join(root, f"pero-e2e-{os.getpid()}-{limit}")
        try:
            os.mkdir(group)
        except OSError:
            continue
        with open(os.path.join(group, limit_file), "w") as f:
            f.write(str(limit))
        with open(os.path.join(group, "cgroup.procs"), "w") as f:
            f.write(str(pid))

        def leave():
            with open(os.path.join(root, "cgroup.procs"), "w") as f:
                f.write(str(pid))
            os.rmdir(group)
        return leave
    raise Skip("no memory cgroup can be made here")


def test_short_lines_in_a_memory_limited_container(desktop):
    """16 MiB of bare LF lines, which load as 32 MiB of CR LF lines, opened in
    a memory cgroup: with too little room the error box shows (the unit test
    of the same case reads its text) and the text stays; with room for the
    loaded text and a little more (80 MiB) it loads, where an index of four
    bytes a line would not fit. The program is never killed."""
    require_root("making a memory cgroup")
    source = os.path.join(desktop.home, "short.txt")
    write(source, b"\n" * (16 * 1024 * 1024))
    desktop.start()
    desktop.type("kept")
    for limit, fits in ((48 << 20, False), (80 << 20, True)):
        leave = join_memory_group(desktop.program.pid, limit)
        try:
            command(desktop, OPEN_TITLE)
            enter_name(desktop, source)
            desktop.key("Return")
            if not fits:
                error_box_closed(desktop)
            else:
                back_in_main_window(desktop, OPEN_TITLE)
            assert desktop.program.poll() is None, "the program was killed"
        finally:
            leave()
        if not fits:
            goes_on(desktop, b"kept")
    goes_on(desktop, b"\r\n" * (16 * 1024 * 1024))


def test_names_of_non_files_fail_at_once(desktop):
    fifo = os.path.join(desktop.home, "fifo")
    os.mkfifo(fifo)
    desktop.start()
    desktop.type("kept")
    for name in (fifo, "/dev/zero"):
        command(desktop, OPEN_TITLE)
        enter_name(desktop, name)
        desktop.key("Return")
        error_box_closed(desktop)
    goes_on(desktop, b"kept")


def test_a_system_file_that_waits_for_ever_fails_in_a_moment(desktop):
    require_root("reading /proc/kmsg")
    if not os.path.exists("/proc/kmsg"):
        raise Skip("no /proc/kmsg here")
    drain_kernel_log()
    desktop.start()
    desktop.type("kept")
    for _ in range(2):
        command(desktop, OPEN_TITLE)
        enter_name(desktop, "/proc/kmsg")
        desktop.key("Return")
        error_box_closed(desktop)
    goes_on(desktop, b"kept")


run(globals())
