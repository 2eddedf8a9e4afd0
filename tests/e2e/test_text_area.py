"""The text area on the real window: typing, selecting with the mouse, undo,
the context menu, Tab, the clipboard and the primary selection."""
import os
import random
import select
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
from harness import Skip, options, require_root, run, wait_until  # noqa: E402
from editor import (ERROR_BOX_TITLE, NOTHING, accessible_tree, back_in_main_window,  # noqa: E402
                    cancel, keys_handled, menu, open_file, read, save_file, start_read_aloud,
                    tool_bar_top, wait_dialog, wait_for_text, write)

TOOL_BAR_HEIGHT = 29
# The sunken edge and the text's top margin.
TEXT_INSET = 3
ROW_HEIGHT = 13
TEXT_LEFT = 4
MIB = 1024 * 1024


def row_y(desktop, row):
    """The client y of the middle of a visual row of the text area."""
    if not hasattr(desktop, "text_top"):
        desktop.text_top = tool_bar_top(desktop) + TOOL_BAR_HEIGHT + TEXT_INSET
    return desktop.text_top + row * ROW_HEIGHT + ROW_HEIGHT // 2


def drag(desktop, start, end):
    window = desktop.window
    desktop.xdotool("mousemove", "--window", window, *start)
    desktop.xdotool("mousedown", 1)
    desktop.xdotool("mousemove", "--window", window, (start[0] + end[0]) // 2, end[1])
    desktop.xdotool("mousemove", "--window", window, *end)
    desktop.xdotool("mouseup", 1)


def test_typing_enter_and_editing_keys(desktop):
    desktop.start()
    desktop.type("hello wrld")
    desktop.key("Left", "Left", "Left")
    desktop.type("o")
    desktop.key("End", "Return")
    desktop.type("second")
    desktop.key("BackSpace", "ctrl+Home", "Delete")
    wait_for_text(desktop, b"ello world\nsecon")


def ink(desktop, row):
    """How many dark pixels a visual row of the text area shows."""
    x, y, width, _ = desktop.geometry()
    shot = os.path.join(desktop.home, "rows.png")
    desktop.screenshot(shot)
    top = y + row_y(desktop, row) - ROW_HEIGHT // 2
    band = subprocess.run(["convert", shot, "-crop", f"{width - 40}x{ROW_HEIGHT}+{x + 2}+{top}",
                           "-colorspace", "gray", "-depth", "8", "gray:-"], capture_output=True,
                          check=True).stdout
    return sum(1 for value in band if value < 128)


def test_long_line_wraps_into_rows_and_rewraps_on_resize(desktop):
    desktop.start()
    words = " ".join(f"word{i}" for i in range(40))
    desktop.type(words)
    desktop.key("ctrl+Home")
    wait_until(lambda: ink(desktop, 0) > 0 and ink(desktop, 1) > 0,
               what="the line shown on two rows")
    assert ink(desktop, 2) == 0
    desktop.xdotool("windowsize", desktop.window, 400, 500)
    wait_until(lambda: ink(desktop, 3) > 0, what="more rows in a narrower window")
    wait_for_text(desktop, words.encode())


def long_line_of_scripts(size):
    """CJK clauses and Arabic words, one line of about size bytes."""
    pick = random.Random(3)
    parts, length = [], 0
    while length < size:
        if pick.random() < 0.5:
            part = "".join(chr(pick.randint(0x4E00, 0x9FA5)) for _ in range(pick.randint(4, 20)))
            part += "\u3002"
        else:
            part = "".join(chr(pick.randint(0x0621, 0x063A)) for _ in range(pick.randint(2, 8)))
            part += " "
        parts.append(part.encode())
        length += len(parts[-1])
    return b"".join(parts)


def test_keys_at_both_ends_of_a_line_wrapped_on_threads(desktop):
    """A line long enough to be wrapped ahead on several threads: Ctrl+End
    reaches its end, a key typed at its start keeps the rows past it, and
    each key lands where it was typed."""
    line = long_line_of_scripts(6 * MIB)
    source = os.path.join(desktop.home, "line.txt")
    write(source, line)
    desktop.start()
    open_file(desktop, source)
    desktop.key("ctrl+End")
    desktop.type("x")
    desktop.key("ctrl+Home")
    desktop.type("y")
    desktop.key("ctrl+End")
    desktop.type("z")
    target = os.path.join(desktop.home, "typed.txt")
    save_file(desktop, target)
    wait_until(lambda: os.path.exists(target) and read(target) == b"y" + line + b"xz",
               what="the line saved with the three keys")


def test_tab_types_nothing_and_keeps_focus(desktop):
    desktop.start()
    desktop.type("ab")
    desktop.key("shift+Left", "Tab", "shift+Tab")
    desktop.type("X")
    wait_for_text(desktop, b"aX")


def test_undo_and_redo_by_words(desktop):
    desktop.start()
    desktop.type("one two three")
    desktop.key("ctrl+z")
    wait_for_text(desktop, b"one two ")
    desktop.key("ctrl+End", "ctrl+z")
    wait_for_text(desktop, b"one ")
    desktop.key("ctrl+End", "ctrl+y")
    wait_for_text(desktop, b"one two ")
    desktop.key("ctrl+End", "ctrl+shift+z")
    wait_for_text(desktop, b"one two three")


def test_double_click_selects_a_word_and_drag_selects_rows(desktop):
    desktop.start()
    desktop.type("alpha beta gamma")
    desktop.key("Return")
    desktop.type("delta")
    desktop.click(TEXT_LEFT + 10, row_y(desktop, 0), repeat=2)
    desktop.set_clipboard(NOTHING)
    desktop.key("ctrl+c")
    wait_until(lambda: desktop.clipboard() == b"alpha", what="the double-clicked word")
    assert desktop.clipboard("primary") == b"alpha"

    drag(desktop, (TEXT_LEFT - 2, row_y(desktop, 0)), (600, row_y(desktop, 1)))
    wait_until(lambda: desktop.clipboard("primary") == b"alpha beta gamma\ndelta",
               what="the dragged selection as primary selection")
    desktop.type("!")
    wait_for_text(desktop, b"!")


def test_triple_click_selects_the_line(desktop):
    desktop.start()
    desktop.type("first line")
    desktop.key("Return")
    desktop.type("second")
    desktop.click(TEXT_LEFT + 20, row_y(desktop, 0), repeat=3)
    desktop.type("X")
    wait_for_text(desktop, b"Xsecond")


def test_shift_click_extends_the_selection(desktop):
    desktop.start()
    desktop.type("abcdef")
    desktop.key("Home")
    desktop.xdotool("keydown", "shift")
    desktop.click(600, row_y(desktop, 0))
    desktop.xdotool("keyup", "shift")
    desktop.key("BackSpace")
    wait_for_text(desktop, b"")


def test_context_menu_acts_on_the_text(desktop):
    desktop.start()
    desktop.type("menu text")
    desktop.click(200, row_y(desktop, 3), button=3)
    desktop.key("Up", "Return")  # Select All, the last entry
    desktop.click(200, row_y(desktop, 3), button=3)
    desktop.key("t")  # Cut
    wait_until(lambda: desktop.clipboard() == b"menu text", what="the cut text")
    desktop.set_clipboard(b"pasted")
    desktop.click(200, row_y(desktop, 3), button=3)
    desktop.key("p")  # Paste
    desktop.click(200, row_y(desktop, 3), button=3)
    desktop.key("u")  # Undo
    wait_for_text(desktop, b"")
    desktop.click(200, row_y(desktop, 3), button=3)
    desktop.key("u")  # Undo
    wait_for_text(desktop, b"menu text")


def test_context_menu_key_with_nothing_selected_cannot_cut(desktop):
    desktop.start()
    desktop.type("stay")
    desktop.set_clipboard(b"clip")
    before = desktop.visible_windows()
    desktop.key("Menu")  # the context-menu key opens the same menu
    wait_until(lambda: desktop.visible_windows() - before, what="the context menu")
    desktop.key("t", "Escape")
    keys_handled(desktop)
    assert desktop.clipboard() == b"clip"
    desktop.type("!")
    wait_for_text(desktop, b"stay!")


def menu_window(desktop, before):
    """The context menu that opened since `before`, once it shows."""
    return wait_until(lambda: next(iter(desktop.visible_windows() - before), None),
                      what="the context menu")


def test_context_menu_opens_from_the_keyboard_below_the_caret(desktop):
    desktop.start()
    desktop.type("first")
    desktop.key("Return")
    desktop.type("second line")
    desktop.key("ctrl+Left", "Left")
    keys_handled(desktop)
    x, y, _, _ = desktop.geometry()
    caret_bottom = y + row_y(desktop, 1) + ROW_HEIGHT // 2
    for keys in ("shift+F10", "Menu"):
        before = desktop.visible_windows()
        desktop.key(keys)
        shown = menu_window(desktop, before)
        left, top, _, _ = desktop.geometry(shown)
        # Below the caret in "second| line", not at the mouse pointer.
        assert abs(top - caret_bottom) <= 2, (keys, top, caret_bottom)
        assert x + TEXT_LEFT + 20 < left < x + TEXT_LEFT + 120, (keys, left, x)
        desktop.key("Escape")
        wait_until(lambda: desktop.visible_windows() == before, what="the menu to close")
    desktop.type("!")
    wait_for_text(desktop, b"first\nsecond! line")


# What a screen reader hears of the context menu on a Czech desktop: each
# entry's name as Qt's Czech translation gives it, and its shortcut apart.
CZECH_MENU = [("Zpět", "Ctrl+Z"), ("Znovu", "Ctrl+Shift+Z"), ("Vyjmout", "Ctrl+X"),
              ("Kopírovat", "Ctrl+C"), ("Vložit", "Ctrl+V"), ("Smazat", "Del"),
              ("Vybrat vše", "Ctrl+A")]
QT_CZECH = "/usr/share/qt6/translations/qtbase_cs.qm"
HEAR_FOCUS = r"""
import pyatspi
def heard(event):
    item = event.source
    if event.detail1 and item is not None and item.getRoleName() == "menu item":
        action = item.queryAction()
        print(repr((item.name, action.getKeyBinding(0) if action.nActions else "")),
              flush=True)
pyatspi.Registry.registerEventListener(heard, "object:state-changed:focused")
print("listening", flush=True)
pyatspi.Registry.start()
"""


class Listener:
    """A screen reader's ear on the accessibility bus: the menu entries it
    hears focused, one line each."""
    def __init__(self, desktop):
        self.process = subprocess.Popen(["python3", "-c", HEAR_FOCUS], env=desktop.env,
                                        stdout=subprocess.PIPE)
        desktop.processes.append(self.process)
        self.pending = b""
        assert self.line() == "listening"

    def line(self, timeout=20):
        deadline = time.monotonic() + timeout
        out = self.process.stdout.fileno()
        while b"\n" not in self.pending:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([out], [], [], left)[0]:
                raise AssertionError("a screen reader heard nothing")
            chunk = os.read(out, 4096)
            if not chunk:
                raise AssertionError("the listener ended")
            self.pending += chunk
        line, _, self.pending = self.pending.partition(b"\n")
        return line.decode()
def on_a_czech_desktop(desktop):
    """The desktop's language becomes Czech: a cs_CZ.UTF-8 locale made in
    the test's home, and LANG and LC_ALL naming it."""
    if not os.path.exists(QT_CZECH):
        raise Skip("Qt's Czech translation needs qt6-translations-l10n")
    if not os.path.exists("/usr/share/i18n/locales/cs_CZ"):
        raise Skip("making a Czech locale needs the locales package")
    locales = os.path.join(desktop.home, "locale")
    os.mkdir(locales)
    subprocess.run(["localedef", "-i", "cs_CZ", "-f", "UTF-8",
                    os.path.join(locales, "cs_CZ.UTF-8")], check=True, capture_output=True)
    desktop.env.update(LOCPATH=locales, LANG="cs_CZ.UTF-8", LC_ALL="cs_CZ.UTF-8")


@options(accessibility=True)
def test_context_menu_and_file_dialogs_speak_the_desktop_language(desktop):
    on_a_czech_desktop(desktop)
    start_read_aloud(desktop)
    # Every entry enabled: something to undo and to redo, one letter
    # selected, text on the clipboard.
    desktop.type("ab cd")
    desktop.key("ctrl+z", "ctrl+shift+z", "ctrl+z", "shift+Left")
    desktop.set_clipboard(b"clip")
    listener = Listener(desktop)
    before = desktop.visible_windows()
    desktop.key("shift+F10")
    menu_window(desktop, before)
    heard = []
    for _ in CZECH_MENU:
        desktop.key("Down")
        heard.append(eval(listener.line()))
    desktop.key("Escape")
    wait_until(lambda: desktop.visible_windows() == before, what="the menu to close")
    assert heard == CZECH_MENU, heard
    # Qt's file dialog is Czech too; the program's own texts are not.
    open_title = "Otevřít"
    menu(desktop, "s", "o")
    wait_dialog(desktop, open_title)
    cancel(desktop, open_title)
    missing = os.path.join(desktop.home, "missing.txt")
    menu(desktop, "s", "o")
    wait_dialog(desktop, open_title)
    desktop.key("ctrl+a")
    desktop.type(missing)
    desktop.key("Return")
    box = wait_until(lambda: desktop.find_window(ERROR_BOX_TITLE), what="the error box")
    wait_until(lambda: desktop.active_window() == box, what="the error box active")
    texts = wait_until(lambda: [name for role, name, _, _
                                in accessible_tree(desktop, ERROR_BOX_TITLE) if role == "label"],
                       what="the error box read")
    assert any(text.startswith(f'Cannot open file "{missing}". ') for text in texts), texts
    desktop.key("Return")
    back_in_main_window(desktop, ERROR_BOX_TITLE)


def test_clipboard_to_and_from_other_programs(desktop):
    desktop.start()
    desktop.set_clipboard("z\u00e1pis\nline\r\nend".encode())
    desktop.key("ctrl+v")
    desktop.key("shift+Home", "ctrl+c")
    wait_until(lambda: desktop.clipboard() == b"end", what="the copied row")
    desktop.key("shift+Delete")
    desktop.key("shift+Insert", "ctrl+Insert")
    wait_for_text(desktop, "z\u00e1pis\nline\nend".encode())


def test_middle_click_pastes_the_primary_selection(desktop):
    desktop.start()
    desktop.type("start ")
    desktop.set_clipboard(b"PRIMARY", selection="primary")
    desktop.click(600, row_y(desktop, 0), button=2)
    wait_for_text(desktop, b"start PRIMARY")



def test_a_clipboard_owner_that_never_answers_costs_one_wait(desktop):
    """A program that takes the clipboard and then never answers (a stopped
    xclip): the first paste waits for it once and pastes nothing; the context
    menu and the pastes after it ask it no more, so the keys behind them come
    through at once; once the clipboard changes hands, paste works again."""
    desktop.start()
    desktop.type("kept")
    owner = subprocess.Popen(["xclip", "-i", "-quiet", "-selection", "clipboard"],
                             env=desktop.env, stdin=subprocess.PIPE,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        owner.stdin.write(b"never pasted")
        owner.stdin.close()
        wait_until(lambda: desktop.clipboard() == b"never pasted", what="xclip owning it")
        os.kill(owner.pid, signal.SIGSTOP)
        desktop.key("ctrl+v")
        desktop.type(" x")
        keys_handled(desktop)
        desktop.key("ctrl+v", "shift+Insert")
        desktop.type(" y")
        keys_handled(desktop)
    finally:
        os.kill(owner.pid, signal.SIGCONT)
        owner.kill()
        owner.wait()
    desktop.set_clipboard(b" pasted")
    desktop.key("ctrl+v")
    wait_for_text(desktop, b"kept x y pasted")


def mapped_memory(pid):
    """The address space a process has mapped, in bytes."""
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmSize:"):
                return int(line.split()[1]) * 1024
    raise AssertionError(f"no VmSize for {pid}")


def test_paste_beyond_the_memory_left_keeps_the_text(desktop):
    """Under an address-space limit that leaves 64 MiB, a paste of 24 MiB,
    which takes twice that as text, is refused without a word: no error box,
    the text stays, and a paste that fits works after it."""
    desktop.start()
    desktop.type("kept")
    keys_handled(desktop)
    pid = desktop.program.pid
    subprocess.run(["prlimit", f"--pid={pid}", f"--as={mapped_memory(pid) + 64 * MIB}"],
                   check=True)
    desktop.set_clipboard(b"x" * (24 * MIB))
    desktop.key("ctrl+v")
    try:
        keys_handled(desktop)
    finally:
        # An error box would take the key that keys_handled sends.
        assert desktop.find_window(ERROR_BOX_TITLE) is None, "an error box showed"
    wait_for_text(desktop, b"kept")
    desktop.set_clipboard(b" and more")
    desktop.key("ctrl+v")
    wait_for_text(desktop, b"kept and more")


def memory_group(limit):
    """A memory cgroup of its own with this limit in bytes, or None."""
    for root, limit_file in (("/sys/fs/cgroup/memory", "memory.limit_in_bytes"),
                             ("/sys/fs/cgroup", "memory.max")):
        group = os.path.join(root, f"pero-e2e-{os.getpid()}-{limit}")
        try:
            os.mkdir(group)
            with open(os.path.join(group, limit_file), "w") as f:
                f.write(str(limit))
            return group
        except OSError:
            if os.path.isdir(group):
                os.rmdir(group)
    return None


def test_paste_in_a_memory_limited_container(desktop):
    """A 32 MiB paste in a memory cgroup that the program joins after start:
    with room for it, it goes in; with room for the clipboard's bytes only,
    it is refused without a word and a small paste still works; the program
    is never killed. Offered as UTF-8 bytes, so that Qt makes no text of it."""
    require_root("making a memory cgroup")
    desktop.start()
    desktop.type("kept")
    keys_handled(desktop)
    pasted = b"x" * 63 + b"\n"
    data = pasted * (32 * MIB // len(pasted)) + b"end"
    for limit, fits in ((64 * MIB, False), (192 * MIB, True)):
        group = memory_group(limit)
        if group is None:
            raise Skip("no memory cgroup can be made here")
        try:
            with open(os.path.join(group, "cgroup.procs"), "w") as procs:
                procs.write(str(desktop.program.pid))
            owner = subprocess.Popen(["xclip", "-i", "-selection", "clipboard", "-t",
                                      "text/plain;charset=utf-8"], env=desktop.env,
                                     stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
            owner.communicate(data, timeout=30)
            desktop.processes.append(owner)
            desktop.key("ctrl+v")
            keys_handled(desktop)
            assert desktop.program.poll() is None, "the program was killed"
            desktop.key("ctrl+End", "shift+Home", "ctrl+c")
            expected = b"end" if fits else b"kept"
            wait_until(lambda: desktop.clipboard() == expected, what=f"the last line {expected}")
            desktop.key("ctrl+End")
        finally:
            with open("/sys/fs/cgroup/memory/cgroup.procs" if "memory" in group
                      else "/sys/fs/cgroup/cgroup.procs", "w") as procs:
                procs.write(str(desktop.program.pid))
            os.rmdir(group)
    desktop.set_clipboard(b"!")
    desktop.key("ctrl+v", "ctrl+End", "shift+Home", "ctrl+c")
    wait_until(lambda: desktop.clipboard() == b"end!", what="the small paste")


# Reads the text area as a screen reader does: its text, caret and selection.
READ_TEXT_AREA = r"""
import pyatspi
def find(node):
    if node.getRoleName() == "text":
        return node
    for i in range(node.childCount):
        found = find(node.getChildAtIndex(i))
        if found:
            return found
for app in pyatspi.Registry.getDesktop(0):
    if app is not None and app.name == "pero":
        text = find(app).queryText()
        selection = text.getSelection(0) if text.getNSelections() else None
        print(repr((text.getText(0, -1), text.caretOffset, selection)))
"""


def read_accessible_text(desktop):
    out = subprocess.run(["python3", "-c", READ_TEXT_AREA], env=desktop.env, capture_output=True,
                         text=True, timeout=30).stdout
    return eval(out) if out.strip() else None


@options(accessibility=True)
def test_screen_readers_read_text_caret_and_selection(desktop):
    # Starts the accessibility bus before the program asks for it.
    subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus",
                    "/org/a11y/bus", "org.a11y.Bus.GetAddress"], env=desktop.env,
                   capture_output=True, check=True)
    desktop.start()
    desktop.type("hello ")
    desktop.key("Return")
    desktop.set_clipboard("w\u00f6rld".encode())
    desktop.key("ctrl+v")
    desktop.key("shift+Left", "shift+Left")
    expected = ("hello \nw\u00f6rld", 10, (10, 12))
    seen = []
    try:
        wait_until(lambda: seen.append(read_accessible_text(desktop)) or seen[-1] == expected,
                   timeout=30, what="the text read by a screen reader")
    except AssertionError:
        raise AssertionError(f"a screen reader read {seen[-1]!r}, not {expected!r}") from None


run(globals(), pinned_fonts=True)
