"""Desktop integration: the installed tree, its metadata, the Debian package,
and the window icon that the program carries."""
import configparser
import glob
import gzip
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree

sys.path.insert(0, os.path.dirname(__file__))
from harness import BINARY, run, wait_until  # noqa: E402

BUILD_DIR = os.path.dirname(os.path.abspath(BINARY))
SOURCE_DIR = os.path.normpath(os.path.join(os.path.dirname(__file__), "..", ".."))
ICON_XPM = os.path.join(SOURCE_DIR, "resources", "icon", "pero-32.xpm")
ICON_SIZES = (16, 32, 48)


def check_run(argv, **kwargs):
    result = subprocess.run(argv, capture_output=True, text=True, **kwargs)
    assert result.returncode == 0, f"{argv[0]} failed:\n{result.stdout}{result.stderr}"
    return result


def install_tree(prefix):
    check_run(["cmake", "--install", BUILD_DIR, "--prefix", prefix])
    return {os.path.relpath(os.path.join(folder, name), prefix)
            for folder, _, names in os.walk(prefix) for name in names}


def png_size(path):
    with open(path, "rb") as png:
        header = png.read(24)
    assert header[:8] == b"\x89PNG\r\n\x1a\n", f"{path} is no PNG"
    return struct.unpack(">II", header[16:24])


def desktop_entry(path):
    parser = configparser.ConfigParser(interpolation=None)
    parser.optionxform = str
    parser.read(path, encoding="utf-8")
    return parser["Desktop Entry"]


def xpm_argb(path):
    """The pixels of an XPM as the ARGB numbers that _NET_WM_ICON carries."""
    with open(path, encoding="ascii") as xpm:
        strings = [line.split('"')[1] for line in xpm if line.startswith('"')]
    width, height, count, chars = map(int, strings[0].split())
    colours = {}
    for entry in strings[1:1 + count]:
        value = entry[chars:].split()[-1]
        colours[entry[:chars]] = 0 if value == "None" else 0xFF000000 | int(value[1:], 16)
    rows = strings[1 + count:1 + count + height]
    return width, height, [colours[row[i:i + chars]] for row in rows
                           for i in range(0, width * chars, chars)]


def window_icon(desktop):
    out = check_run(["xprop", "-id", str(desktop.window), "-f", "_NET_WM_ICON", "32c",
                     " = $0+", "_NET_WM_ICON"], env=desktop.env).stdout
    assert " = " in out, f"the window has no icon: {out}"
    values = [int(v) for v in out.split(" = ", 1)[1].split(",")]
    icons = {}
    while values:
        width, height = values[:2]
        icons[(width, height)] = values[2:2 + width * height]
        values = values[2 + width * height:]
    return icons


def satisfied_here(dependency):
    """Whether a Depends entry such as "libc6 (>= 2.34)" holds on this system."""
    name, _, relation = dependency.partition(" (")
    installed = subprocess.run(["dpkg-query", "-W", "-f", "${Version}", name],
                               capture_output=True, text=True).stdout
    if not installed:
        return False
    if not relation:
        return True
    operator, version = relation.rstrip(")").split()
    words = {">=": "ge", "<=": "le", ">>": "gt", "<<": "lt", "=": "eq"}
    return subprocess.run(["dpkg", "--compare-versions", installed, words[operator],
                           version]).returncode == 0


def test_install_puts_every_file_in_its_place_and_the_metadata_validates(desktop):
    prefix = os.path.join(desktop.home, "prefix")
    files = install_tree(prefix)
    metainfo = [f for f in files if f.startswith("share/metainfo/")]
    assert len(metainfo) == 1 and metainfo[0].endswith(".metainfo.xml"), metainfo
    expected = {"bin/pero", "share/applications/pero.desktop", "share/man/man1/pero.1.gz",
                "share/icons/hicolor/scalable/apps/pero.svg", metainfo[0]}
    expected |= {f"share/icons/hicolor/{n}x{n}/apps/pero.png" for n in ICON_SIZES}
    assert files == expected, f"installed {sorted(files)}"
    for n in ICON_SIZES:
        assert png_size(os.path.join(prefix, f"share/icons/hicolor/{n}x{n}/apps/pero.png")) \
            == (n, n)
    svg = ElementTree.parse(os.path.join(prefix, "share/icons/hicolor/scalable/apps/pero.svg"))
    assert svg.getroot().get("viewBox") == "0 0 32 32"

    entry_path = os.path.join(prefix, "share/applications/pero.desktop")
    check_run(["desktop-file-validate", entry_path])
    entry = desktop_entry(entry_path)
    assert entry["Name"] == "Pero" and entry["Icon"] == "pero"
    assert entry["Exec"] == "pero", "the program reads no command line: no file arguments"
    assert {"Utility", "TextEditor"} <= set(entry["Categories"].split(";"))
    assert "MimeType" not in entry, "a program that takes no file argument opens no file type"

    metainfo_path = os.path.join(prefix, metainfo[0])
    check_run(["appstreamcli", "validate", "--no-net", metainfo_path])
    component = ElementTree.parse(metainfo_path).getroot()
    assert component.findtext("id") + ".metainfo.xml" == os.path.basename(metainfo_path)
    assert component.findtext("launchable") == "pero.desktop"
    assert component.findtext("screenshots/screenshot/image").startswith("https://")

    with gzip.open(os.path.join(prefix, "share/man/man1/pero.1.gz"), "rb") as page:
        roff = page.read()
    rendered = check_run(["groff", "-man", "-K", "utf8", "-T", "utf8", "-P", "-cbou", "-ww"],
                         input=roff.decode(), env={"LC_ALL": "C.UTF-8", "PATH": "/usr/bin:/bin"})
    assert rendered.stderr == "", rendered.stderr
    assert "Otevřít" in rendered.stdout and "EXIT STATUS" in rendered.stdout


def test_window_carries_the_program_icon(desktop):
    desktop.start()
    width, height, pixels = xpm_argb(ICON_XPM)
    icons = window_icon(desktop)
    assert (width, height) in icons, f"icon sizes {list(icons)}"
    assert icons[(width, height)] == pixels, "the window icon is not pero-32.xpm"
    desktop.key("alt+F4")
    assert desktop.wait_exit() == 0


def test_desktop_font_scaling_leaves_the_window_place_and_size_alone(desktop):
    # Desktops scale text through Xft.dpi; the window's stored geometry stays.
    check_run(["xprop", "-root", "-f", "RESOURCE_MANAGER", "8s", "-set", "RESOURCE_MANAGER",
               "Xft.dpi:\t120\n"], env=desktop.env)
    desktop.start()

    def outer_frame():
        x, y, width, height = desktop.geometry()
        left, right, top, bottom = desktop.frame_extents()
        return x - left, y - top, width + left + right, height + top + bottom

    wait_until(lambda: outer_frame() == (383, 158, 1088, 751),
               what=f"outer frame at 383,158 1088x751 at 120 dpi, have {outer_frame()}")
    desktop.key("alt+F4")
    assert desktop.wait_exit() == 0


def test_debian_package_declares_its_dependencies_and_runs_from_a_scratch_root(desktop):
    output = tempfile.mkdtemp(prefix="pero-deb-")
    try:
        check_run(["cpack", "-G", "DEB", "-B", output], cwd=BUILD_DIR)
        (package,) = glob.glob(os.path.join(output, "*.deb"))
        depends = [d.strip() for d in check_run(
            ["dpkg-deb", "-f", package, "Depends"]).stdout.split(",")]
        names = {d.partition(" ")[0] for d in depends}
        assert {"libqt6widgets6", "libqt6gui6", "fonts-dejavu-core"} <= names, depends
        unmet = [d for d in depends if not satisfied_here(d)]
        assert not unmet, f"dependencies that this system does not satisfy: {unmet}"

        root = os.path.join(output, "root")
        check_run(["dpkg", "-x", package, root])
        binary = os.path.join(root, "usr", "bin", "pero")
        for path in ("usr/share/applications/pero.desktop", "usr/share/man/man1/pero.1.gz",
                     "usr/share/icons/hicolor/48x48/apps/pero.png"):
            assert os.path.isfile(os.path.join(root, path)), path
        desktop.start(binary=binary)
        desktop.type("packaged")
        desktop.key("alt+F4")
        assert desktop.wait_exit() == 0
    finally:
        shutil.rmtree(output, ignore_errors=True)


run(globals())
