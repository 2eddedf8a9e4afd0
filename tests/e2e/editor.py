"""What the end-to-end tests know of Pero's window, shared by the test files."""
import os
import subprocess
import time

from harness import wait_until

OPEN_TITLE = "Open"
SAVE_TITLE = "Save As"
# The error box's caption is the application title: the binary's name.
ERROR_BOX_TITLE = "pero"


def tool_bar_top(desktop):
    """The bar's top in client coordinates: the dark line of its etched edge
    right above a white one, found on the screen."""
    x, y, _, _ = desktop.geometry()
    shot = os.path.join(desktop.home, "edge.png")
    desktop.screenshot(shot)
    column = subprocess.run(["convert", shot, "-crop", f"1x80+{x + 300}+{y}", "-colorspace",
                             "gray", "-depth", "8", "gray:-"], capture_output=True,
                            check=True).stdout
    os.remove(shot)
    for row in range(len(column) - 1):
        if column[row] < 200 and column[row + 1] >= 250:
            return row
    raise AssertionError(f"no etched edge in {list(column)}")


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def error_box_closed(desktop):
    """Waits for the error box and closes it; the main window is active
    again afterwards. Its texts are those the unit tests check."""
    box = wait_until(lambda: desktop.find_window(ERROR_BOX_TITLE),
                     what=f"the error box, windows {desktop.windows()}")
    wait_until(lambda: desktop.active_window() == box, what="the error box active")
    desktop.key("Return")
    wait_until(lambda: desktop.find_window(ERROR_BOX_TITLE) is None, what="the box to close")
    wait_until(lambda: desktop.active_window() == desktop.window, what="the main window active")
    time.sleep(0.3)
