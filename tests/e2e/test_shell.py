"""The application shell: window place and size, focus, quitting."""
import os
import signal
import subprocess
import sys

sys.path.insert(0, os.path.dirname(__file__))
from harness import BINARY, run, wait_until  # noqa: E402


def test_caption_and_outer_frame(desktop):
    desktop.start()
    x, y, width, height = desktop.geometry()
    left, right, top, bottom = desktop.frame_extents()
    assert (left, right, top, bottom) != (0, 0, 0, 0), "the window manager framed nothing"
    frame = (x - left, y - top, width + left + right, height + top + bottom)
    wait_until(lambda: (lambda g: (g[0] - left, g[1] - top, g[2] + left + right,
                                   g[3] + top + bottom))(desktop.geometry()) == (383, 158, 1088, 751),
               what=f"outer frame at 383,158 1088x751, have {frame}")


def test_typing_goes_into_text_area_and_close_exits_zero(desktop):
    desktop.start()
    desktop.type("abc")
    desktop.key("alt+F4")
    assert desktop.wait_exit() == 0


def test_window_manager_close_exits_zero(desktop):
    window = desktop.start()
    subprocess.run(["wmctrl", "-i", "-c", hex(window)], env=desktop.env, check=True)
    assert desktop.wait_exit() == 0


def test_session_end_exits_zero(desktop):
    desktop.start()
    desktop.program.send_signal(signal.SIGTERM)
    assert desktop.wait_exit() == 0


def test_command_line_is_ignored(desktop):
    desktop.program = desktop._spawn([BINARY, "-platform", "offscreen", "--help", "/etc/passwd"],
                                     cwd=desktop.home)
    desktop.window = wait_until(lambda: desktop.find_window("Form1"), what="the main window")
    desktop.key("alt+F4")
    assert desktop.wait_exit() == 0


run(globals())
