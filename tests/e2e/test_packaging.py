"""Desktop integration: the installed tree, its metadata, the Debian package,
and the window icon that the program carries."""
import configparser
import glob
import gzip
import os
import re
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
ICON_SIZES = (16, 32, 48)
LICENSE = os.path.join(SOURCE_DIR, "LICENSE")
DEP5_FORMAT = "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"

# Configure options, then the AppStream id, homepage and screenshot address
# they give; without an address the metainfo names none.
METAINFO_CASES = [
    ([], "invalid.pero.Pero", None, None),
    (["-DPERO_HOMEPAGE=https://pero-editor.example.org/home/"],
     "org.example.pero_editor.Pero", "https://pero-editor.example.org/home",
     "https://pero-editor.example.org/home/screenshot.png"),
    (["-DPERO_HOMEPAGE=https://example.org/pero",
      "-DPERO_SCREENSHOT_URL=https://example.net/shots/pero.png"],
     "org.example.Pero", "https://example.org/pero", "https://example.net/shots/pero.png"),
]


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


def dep5_licence(path):
    """The Files paragraph's fields and its licence text, unfolded."""
    with open(path, encoding="utf-8") as copyright_file:
        header, files = copyright_file.read().rstrip("\n").split("\n\n")
    assert header.startswith(f"Format: {DEP5_FORMAT}\n"), header
    fields = dict(line.split(": ", 1) for line in files.splitlines() if line[0] != " ")
    text = "\n".join("" if line == " ." else line[1:]
                     for line in files.splitlines() if line[0] == " ")
    return fields, text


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
                "share/icons/hicolor/scalable/apps/pero.svg", metainfo[0],
                "share/doc/pero/copyright", "share/doc/pero/changelog.gz"}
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

    fields, licence_text = dep5_licence(os.path.join(prefix, "share/doc/pero/copyright"))
    with open(LICENSE, encoding="utf-8") as licence:
        licence = licence.read()
    assert fields["Files"] == "*" and fields["License"] == "Expat", fields
    assert f"Copyright (c) {fields['Copyright']}\n" in licence, fields["Copyright"]
    assert licence.rstrip("\n").endswith("\n" + licence_text), "copyright differs from LICENSE"

    with gzip.open(os.path.join(prefix, "share/man/man1/pero.1.gz"), "rb") as page:
        roff = page.read()
    rendered = check_run(["groff", "-man", "-K", "utf8", "-T", "utf8", "-P", "-cbou", "-ww"],
                         input=roff.decode(), env={"LC_ALL": "C.UTF-8", "PATH": "/usr/bin:/bin"})
    assert rendered.stderr == "", rendered.stderr
    assert "Otevřít" in rendered.stdout and "EXIT STATUS" in rendered.stdout


def test_metainfo_names_only_the_addresses_it_is_given(desktop):
    for options, app_id, homepage, screenshot in METAINFO_CASES:
        build = tempfile.mkdtemp(prefix="configure-", dir=desktop.home)
        check_run(["cmake", "-S", SOURCE_DIR, "-B", build, "-DBUILD_TESTING=OFF", *options])
        metainfo = os.path.join(build, "packaging", f"{app_id}.metainfo.xml")
        # Without an address there is nothing to reach: it validates with the network too.
        check_run(["appstreamcli", "validate", metainfo] + (["--no-net"] if homepage else []))
        component = ElementTree.parse(metainfo).getroot()
        assert component.findtext("id") == app_id, options
        assert component.findtext("url[@type='homepage']") == homepage, options
        assert component.findtext("screenshots/screenshot/image") == screenshot, options
        with open(os.path.join(build, "CPackConfig.cmake"), encoding="utf-8") as config:
            package_homepage = re.search(r'CPACK_DEBIAN_PACKAGE_HOMEPAGE "([^"]*)"', config.read())
        assert (package_homepage and package_homepage[1]) == homepage, options


def test_window_carries_the_program_icon_at_each_size(desktop):
    desktop.start()
    icons = window_icon(desktop)
    assert sorted(icons) == [(n, n) for n in ICON_SIZES], f"icon sizes {list(icons)}"
    for n in ICON_SIZES:
        width, height, pixels = xpm_argb(os.path.join(SOURCE_DIR, "resources", "icon",
                                                      f"pero-{n}.xpm"))
        assert icons[(width, height)] == pixels, f"the {n} px window icon is not pero-{n}.xpm"
    desktop.key("alt+F4")
    assert desktop.wait_exit() == 0


def test_desktop_font_scaling_leaves_the_window_place_and_size_alone(desktop):
    # Desktops scale text through Xft.dpi; the window's stored geometry stays.
    check_run(["xprop", "-root", "-f", "RESOURCE_MANAGER", "8s", "-set", "RESOURCE_MANAGER",
               "Xft.dpi:\t120\n"], env=desktop.env)
    desktop.start()
    wait_until(lambda: desktop.outer_frame() == (383, 158, 1088, 751),
               what=f"outer frame at 383,158 1088x751 at 120 dpi, have {desktop.outer_frame()}")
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
        maintainer = check_run(["dpkg-deb", "-f", package, "Maintainer"]).stdout.strip()
        assert re.fullmatch(r"[^<>@]+ <[^<>@\s]+@[^<>@\s]+\.[a-z]+>", maintainer), maintainer
        if shutil.which("lintian"):
            report = subprocess.run(["lintian", "--info", "--fail-on", "error,warning", package],
                                    capture_output=True, text=True)
            complaints = [line for line in report.stdout.splitlines() if line[:2] in ("E:", "W:")]
            assert report.returncode == 0 and not complaints, report.stdout + report.stderr

        root = os.path.join(output, "root")
        check_run(["dpkg", "-x", package, root])
        binary = os.path.join(root, "usr", "bin", "pero")
        for path in ("usr/share/applications/pero.desktop", "usr/share/man/man1/pero.1.gz",
                     "usr/share/icons/hicolor/48x48/apps/pero.png",
                     "usr/share/doc/pero/copyright", "usr/share/doc/pero/changelog.gz"):
            assert os.path.isfile(os.path.join(root, path)), path
        with gzip.open(os.path.join(root, "usr/share/doc/pero/changelog.gz"), "rt") as changelog:
            newest = check_run(["dpkg-parsechangelog", "-l", "-", "-S", "Version"],
                               input=changelog.read()).stdout.strip()
        assert newest == check_run(["dpkg-deb", "-f", package, "Version"]).stdout.strip()
        desktop.start(binary=binary)
        desktop.type("packaged")
        desktop.key("alt+F4")
        assert desktop.wait_exit() == 0
    finally:
        shutil.rmtree(output, ignore_errors=True)


run(globals())
