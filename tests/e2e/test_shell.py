"""The application shell: window place and size, names, the error box's
caption and place, focus, quitting, and a start without a display."""
import os
import shutil
import signal
import subprocess
import sys

sys.path.insert(0, os.path.dirname(__file__))
from harness import BINARY, Skip, options, run, wait_until  # noqa: E402
from editor import OPEN_TITLE, command  # noqa: E402

# Two monitors side by side on one wide screen, each big enough for the window.
MONITOR_WIDTH, MONITOR_HEIGHT = 1200, 800
TWO_MONITORS_SCREEN = f"{2 * MONITOR_WIDTH}x{MONITOR_HEIGHT}x24"


def quoted(text):
    """A text property's value as xprop writes it: in quotes, bare when empty."""
    return f'"{text}"' if text else ""


def properties(desktop, window, *names):
    """The window's properties as xprop writes their values (see quoted; a
    list is joined by ", "); None when a property is missing."""
    out = subprocess.run(["xprop", "-id", str(window), *names], env=desktop.env,
                         capture_output=True, text=True).stdout
    found = dict.fromkeys(names)
    for line in out.splitlines():
        name, equals, value = line.partition(" = ")
        if not equals:
            name, equals, value = line.partition(" =")
        if equals:
            found[name.split("(")[0]] = value.strip()
    return found


def start_as(desktop, name):
    """Starts a copy of the program that has the file name `name`."""
    folder = os.path.join(desktop.home, "bin")
    os.makedirs(folder, exist_ok=True)
    program = os.path.join(folder, name)
    shutil.copy(BINARY, program)
    return desktop.start(program)


def open_missing_file(desktop):
    """Runs Open on a file that is not there and returns the error box, once
    it is shown and active."""
    main = desktop.window
    command(desktop, OPEN_TITLE)
    desktop.key("ctrl+a")
    desktop.type(os.path.join(desktop.home, "missing.txt"))
    desktop.key("Return")

    def box():
        others = [w for w, _ in desktop.windows() if w != main]
        return others[0] if len(others) == 1 and desktop.active_window() == others[0] else None
    return wait_until(box, what=f"the error box, windows {desktop.windows()}")


def close_box_and_quit(desktop, box):
    desktop.key("Return")
    wait_until(lambda: box not in {w for w, _ in desktop.windows()}, what="the error box closed")
    wait_until(lambda: desktop.active_window() == desktop.window, what="the main window active")
    desktop.key("alt+F4")
    assert desktop.wait_exit() == 0


def check_outer_frame(desktop):
    desktop.start()
    assert desktop.frame_extents() != (0, 0, 0, 0), "the window manager framed nothing"
    wait_until(lambda: desktop.outer_frame() == (383, 158, 1088, 751),
               what=f"outer frame at 383,158 1088x751, have {desktop.outer_frame()}")


def test_outer_frame_as_stored(desktop):
    check_outer_frame(desktop)


@options(screen="800x600x24")
def test_outer_frame_as_stored_on_a_small_screen(desktop):
    check_outer_frame(desktop)


def test_caption_names_and_class(desktop):
    window = desktop.start()
    props = subprocess.run(["xprop", "-id", str(window), "WM_CLASS", "_NET_WM_NAME"],
                           env=desktop.env, capture_output=True, text=True).stdout
    assert '_NET_WM_NAME(UTF8_STRING) = "Form1"' in props, props
    title = os.path.basename(BINARY).split(".")[0]
    assert f'"{title[:1] + title[1:].lower()}"' in props.split("WM_CLASS", 1)[1], props


def free_display():
    """A display number no X server listens on."""
    number = 98
    while os.path.exists(f"/tmp/.X11-unix/X{number}") or os.path.exists(f"/tmp/.X{number}-lock"):
        number += 1
    return f":{number}"


def test_without_a_display_one_line_says_why_and_the_exit_code_is_one(desktop):
    plain = {name: value for name, value in desktop.env.items()
             if name not in ("DISPLAY", "QT_QPA_PLATFORM")}
    for case, env in (("no DISPLAY", plain), ("no server", {**plain, "DISPLAY": free_display()})):
        result = subprocess.run([BINARY], env=env, stdin=subprocess.DEVNULL, capture_output=True,
                                text=True, timeout=20)
        lines = result.stderr.splitlines()
        assert result.returncode == 1, (case, result.returncode, result.stderr)
        assert len(lines) == 1 and lines[0].startswith(os.path.basename(BINARY) + ": "), \
            (case, result.stderr)
        assert "display" in lines[0] and env.get("DISPLAY", "") in lines[0], (case, lines)


def test_task_bar_entry_carries_the_title(desktop):
    for name, title in (("EDITOR.EXE", "Editor"), ("notes.old", "notes"),
                        ("Čtení.bin", "Čtení"), (".hidden", "")):
        window = start_as(desktop, name)
        names = properties(desktop, window, "_NET_WM_ICON_NAME", "WM_ICON_NAME", "_NET_WM_NAME")
        assert names == {"_NET_WM_ICON_NAME": quoted(title), "WM_ICON_NAME": quoted(title),
                         "_NET_WM_NAME": quoted("Form1")}, (name, names)
        desktop.key("alt+F4")
        assert desktop.wait_exit() == 0


def test_a_name_starting_with_a_full_stop_gives_empty_captions(desktop):
    for name in (".hidden", "..Twice"):
        main = start_as(desktop, name)
        box = open_missing_file(desktop)
        caption = properties(desktop, box, "_NET_WM_NAME", "WM_NAME")
        assert caption == {"_NET_WM_NAME": quoted(""), "WM_NAME": quoted("")}, (name, caption)
        # The class is the title, as for every name; the instance the file name.
        for window in (main, box):
            assert properties(desktop, window, "WM_CLASS")["WM_CLASS"] == f'"{name}", ""', name
        close_box_and_quit(desktop, box)


@options(screen=TWO_MONITORS_SCREEN)
def test_error_box_after_a_file_dialog_opens_on_the_main_windows_monitor(desktop):
    if shutil.which("xrandr") is None:
        raise Skip("xrandr (x11-xserver-utils) is not installed")
    size = f"{MONITOR_WIDTH}/317x{MONITOR_HEIGHT}/211"
    # The screen's one output goes to A, so the server's own monitor for it gives way.
    for monitor in (f"A {size}+0+0 screen", f"B {size}+{MONITOR_WIDTH}+0 none"):
        subprocess.run(["xrandr", "--setmonitor", *monitor.split()], env=desktop.env,
                       stdout=subprocess.DEVNULL, check=True)
    listed = subprocess.run(["xrandr", "--listmonitors"], env=desktop.env, capture_output=True,
                            text=True).stdout
    assert listed.startswith("Monitors: 2"), listed
    main = desktop.start()
    subprocess.run(["wmctrl", "-i", "-r", hex(main), "-e", f"0,{MONITOR_WIDTH + 50},0,-1,-1"],
                   env=desktop.env, check=True)
    wait_until(lambda: desktop.outer_frame()[0] >= MONITOR_WIDTH,
               what=f"the main window on B, frame {desktop.outer_frame()}")
    desktop.xdotool("mousemove", MONITOR_WIDTH // 2, MONITOR_HEIGHT // 2)
    box = open_missing_file(desktop)
    x, y, width, height = desktop.outer_frame(box)
    assert MONITOR_WIDTH <= x and x + width <= 2 * MONITOR_WIDTH, (x, y, width, height)
    assert 0 <= y and y + height <= MONITOR_HEIGHT, (x, y, width, height)
    # Centred on B, give or take the frame the window manager adds.
    left, right, top, bottom = desktop.frame_extents(box)
    assert abs(x + width // 2 - MONITOR_WIDTH * 3 // 2) <= max(left, right), (x, width)
    assert abs(y + height // 2 - MONITOR_HEIGHT // 2) <= top + bottom, (y, height)
    pointer = desktop.xdotool("getmouselocation", "--shell")
    assert f"X={MONITOR_WIDTH // 2}\n" in pointer, pointer
    close_box_and_quit(desktop, box)


def test_typing_goes_into_text_area_and_close_exits_zero(desktop):
    desktop.start()
    desktop.type("abc")
    desktop.key("ctrl+a", "ctrl+c")
    wait_until(lambda: desktop.clipboard() == b"abc",
               what=f"the typed text in the text area, clipboard {desktop.clipboard()!r}")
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
    desktop.wait_main_window()
    desktop.key("alt+F4")
    assert desktop.wait_exit() == 0


def test_nothing_is_stored_between_runs(desktop):
    desktop.start()
    desktop.key("alt+s", "o")
    wait_until(lambda: desktop.find_window("Open"), what="the Open dialog")
    desktop.key("Escape")
    wait_until(lambda: desktop.find_window("Open") is None, what="the Open dialog to close")
    desktop.key("alt+F4")
    assert desktop.wait_exit() == 0
    # The window manager and the session bus keep their own files there.
    theirs = (os.path.join(desktop.home, ".cache", "openbox"), os.path.join(desktop.home, ".dbus"))
    written = [os.path.join(folder, name) for folder, _, names in os.walk(desktop.home)
               for name in names if not folder.startswith(theirs)]
    assert written == [], written


run(globals())
