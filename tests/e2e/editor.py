"""What the end-to-end tests know of Pero's window, shared by the test files:
its menus, dialogs and error box, and how to read the text it holds. Each
step waits for what a person would see before the next key."""
import os
import subprocess

from harness import wait_until

OPEN_TITLE = "Open"
SAVE_TITLE = "Save As"
# The error box's caption is the application title: the binary's name.
ERROR_BOX_TITLE = "pero"
# Put on the clipboard before the text is copied, to tell an empty text
# (nothing copied) from a copy that has not happened yet.
NOTHING = b"<nothing copied>"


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


def saved(path, expected):
    wait_until(lambda: os.path.exists(path) and read(path) == expected,
               what=f"{path} to hold {expected!r}, has "
                    f"{read(path) if os.path.exists(path) else None!r}")


def drain_kernel_log():
    """Reads what the kernel log holds unread, so that a read of /proc/kmsg
    waits; only root may."""
    if os.geteuid() != 0 or not os.path.exists("/proc/kmsg"):
        return
    fd = os.open("/proc/kmsg", os.O_RDONLY | os.O_NONBLOCK)
    try:
        while os.read(fd, 65536):
            pass
    except BlockingIOError:
        pass
    finally:
        os.close(fd)


# --- the text -----------------------------------------------------------
def keys_handled(desktop):
    """Returns once the program has handled every key sent so far: it handles
    them in order, so when the context menu of a later key shows, they are
    done. Opening and closing that menu changes nothing in the text."""
    before = desktop.visible_windows()
    desktop.key("Menu")
    wait_until(lambda: desktop.visible_windows() - before, what="the context menu")
    desktop.key("Escape")
    wait_until(lambda: desktop.visible_windows() == before, what="the context menu to close")


def text(desktop):
    """The whole text, copied with the text area's own keys; an empty text
    copies nothing. The caret ends up at the end."""
    desktop.set_clipboard(NOTHING)
    wait_until(lambda: desktop.clipboard() == NOTHING, what="the clipboard cleared")
    desktop.key("ctrl+a", "ctrl+c")
    keys_handled(desktop)
    copied = desktop.clipboard()
    desktop.key("ctrl+End")
    return b"" if copied == NOTHING else copied


def wait_for_text(desktop, expected):
    seen = []
    try:
        wait_until(lambda: seen.append(text(desktop)) or seen[-1] == expected,
                   what=f"the text {expected!r}")
    except AssertionError as timeout:
        raise AssertionError(f"{timeout}, has {seen[-1:]!r}") from None


# --- menus and dialogs --------------------------------------------------
def menu(desktop, menu_key, item_key):
    """Opens a menu by its access key, waits for it, then picks an item."""
    before = desktop.visible_windows()
    desktop.key(f"alt+{menu_key}")
    wait_until(lambda: desktop.visible_windows() - before, what=f"the menu of alt+{menu_key}")
    desktop.key(item_key)


def wait_dialog(desktop, title):
    dialog = wait_until(lambda: desktop.find_window(title), what=f"the {title} dialog")
    wait_until(lambda: desktop.active_window() == dialog, what=f"the {title} dialog active")
    return dialog


def command(desktop, title):
    """Runs Open or Save from the Soubor menu and waits for its dialog."""
    menu(desktop, "s", "o" if title == OPEN_TITLE else "u")
    return wait_dialog(desktop, title)


def back_in_main_window(desktop, title):
    """Waits until a dialog or box is gone and the main window has the keys
    again. The file dialog's name completer can outlive the dialog by a
    moment and take a key, so its popup must be gone too."""
    wait_until(lambda: desktop.find_window(title) is None, what=f"the {title} window to close")
    wait_until(lambda: desktop.active_window() == desktop.window, what="the main window active")
    wait_until(lambda: desktop.visible_windows() == {desktop.window},
               what=f"only the main window shown, have {desktop.visible_windows()}")


def enter_name(desktop, name):
    """Puts name in the dialog's name field in place of the offered one."""
    desktop.key("ctrl+a")
    desktop.enter(name)


def answer(desktop, title, name=None):
    """Confirms the dialog with `name` typed over the offered one, or with the
    offered one when name is None."""
    if name is not None:
        enter_name(desktop, name)
    desktop.key("Return")
    back_in_main_window(desktop, title)


def cancel(desktop, title):
    desktop.key("Escape")
    try:
        wait_until(lambda: desktop.find_window(title) is None, timeout=2,
                   what=f"the {title} dialog to close")
    except AssertionError:
        # The completer's popup took the first Escape.
        desktop.key("Escape")
    back_in_main_window(desktop, title)


def open_file(desktop, name=None):
    command(desktop, OPEN_TITLE)
    answer(desktop, OPEN_TITLE, name)


def save_file(desktop, name=None):
    command(desktop, SAVE_TITLE)
    answer(desktop, SAVE_TITLE, name)


# --- as a screen reader reads it ----------------------------------------
# Every node of the window titled argv[1], in tree order, as
# (role, name, text, actions).
READ_TREE = r"""
import sys
import pyatspi
def walk(node, found):
    interfaces = pyatspi.listInterfaces(node)
    text = node.queryText().getText(0, -1) if "Text" in interfaces else None
    action = node.queryAction() if "Action" in interfaces else None
    actions = [action.getName(i) for i in range(action.nActions)] if action else []
    found.append((node.getRoleName(), node.name, text, actions))
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            walk(child, found)
    return found
for app in pyatspi.Registry.getDesktop(0):
    if app is not None and app.name == "pero":
        for window in app:
            if window is not None and window.name == sys.argv[1]:
                print(repr(walk(window, [])))
"""


def accessible_tree(desktop, title):
    """Every node of the window titled `title` as (role, name, text,
    actions), read as a screen reader reads them; empty while the window is
    not to be read."""
    out = subprocess.run(["python3", "-c", READ_TREE, title], env=desktop.env,
                         capture_output=True, text=True, timeout=30).stdout
    return eval(out) if out.strip() else []


def start_read_aloud(desktop):
    """Starts the program with a screen reader's bus up before it asks for
    it; the desktop must have been made with accessibility=True."""
    subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus",
                    "/org/a11y/bus", "org.a11y.Bus.GetAddress"], env=desktop.env,
                   capture_output=True, check=True)
    return desktop.start()


def accessible_texts(desktop, title):
    """The texts of the text fields in the window titled `title`."""
    return [text for role, _, text, _ in accessible_tree(desktop, title) if role == "text"]


def accessible_names(desktop, title):
    """The names of everything in the window titled `title`, the rows of a
    list among them."""
    return [name for _, name, _, _ in accessible_tree(desktop, title)]


def error_box_closed(desktop):
    """Waits for the error box and closes it; the main window is active
    again afterwards. Its texts are those the unit tests check."""
    box = wait_until(lambda: desktop.find_window(ERROR_BOX_TITLE),
                     what=f"the error box, windows {desktop.windows()}")
    wait_until(lambda: desktop.active_window() == box, what="the error box active")
    desktop.key("Return")
    back_in_main_window(desktop, ERROR_BOX_TITLE)
