"""The layer check on small trees: it names each include that runs upward,
leaves a tool's own layers, or brings <windows.h> into a portable file."""

import pathlib
import sys

sys.path.insert(0, str(pathlib.Path(__file__).parent))
from check_layers import check  # noqa: E402


def tree(tmp_path, files):
    for name, text in files.items():
        path = tmp_path / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text)
    return tmp_path


def test_a_tree_whose_includes_run_downward_passes(tmp_path):
    root = tree(tmp_path, {
        "src/base/a.h": "#pragma once\n#include <string>\n",
        "src/package/b.cpp": '#include "package/b.h"\n#include "base/a.h"\n',
        "src/package/b.h": "#pragma once\n",
        "src/win32/c_win.cpp": '#include "win32/c_win.h"\n#include <windows.h>\n',
        "src/win32/c_win.h": "#pragma once\n",
        "tools/pack/cli/d.cpp": '#include "package/b.h"\n',
    })
    assert check(root) == []


def test_each_wrong_include_is_named_with_its_file_and_line(tmp_path):
    root = tree(tmp_path, {
        "src/base/a.h": '#pragma once\n\n#include "package/b.h"\n',
        "src/package/b.cpp": '#include "ui/look.h"\n#include "../resources/resource.h"\n',
        "src/package/e.cpp": '#include "win32/c_win.h"\n',
        "src/setup/f.cpp": "#include <Windows.h>\n",
        "src/misc/g.cpp": "\n",
        "tools/pack/cli/d.cpp": '#include "setup/setup_state.h"\n',
    })
    problems = check(root)
    assert [p.split(": ", 1)[0] for p in problems] == [
        "src/base/a.h:3",
        "src/misc/g.cpp:1",
        "src/package/b.cpp:1",
        "src/package/b.cpp:2",
        "src/package/e.cpp:1",
        "src/setup/f.cpp:1",
        "tools/pack/cli/d.cpp:1",
    ]
    assert "upward" in problems[0] and "package/b.h" in problems[0]
    assert "not a layer" in problems[1]
    assert "relative path" in problems[3]
    assert "not a _win file" in problems[4] and "not a _win file" in problems[5]
    assert "outside its layers" in problems[6]


def test_a_tool_in_folders_includes_only_its_own_folder_and_the_ranks_below(tmp_path):
    root = tree(tmp_path, {
        "src/package/b.h": "#pragma once\n",
        "tools/pack/host/result.h": "#pragma once\n",
        "tools/pack/host/host.h": '#pragma once\n#include "host/result.h"\n',
        "tools/pack/host/host_posix.cpp": '#include "host/host.h"\n',
        "tools/pack/text/utf8.h": '#pragma once\n#include "host/result.h"\n#include "package/b.h"\n',
        "tools/pack/pe/image.h": '#pragma once\n#include "text/utf8.h"\n',
        "tools/pack/picture/bmp.h": "#pragma once\n",
        "tools/pack/cli/main.cpp": '#include "pe/image.h"\n#include "picture/bmp.h"\n',
    })
    assert check(root) == []


def test_upward_sideways_unnamed_and_cyclic_includes_of_a_tool_fail(tmp_path):
    root = tree(tmp_path, {
        "tools/pack/host/host.h": '#pragma once\n#include "host/file_io.h"\n',
        "tools/pack/host/file_io.h": "#pragma once\n",
        "tools/pack/host/file_io.cpp":
            '#include "host/file_io.h"\n#include "host/host.h"\n#include "text/utf8.h"\n',
        "tools/pack/host/host_win.cpp": '#include "host/host.h"\n',
        "tools/pack/text/utf8.h": "#pragma once\n",
        "tools/pack/text/utf8.cpp": '#include "utf8.h"\n',
        "tools/pack/pe/image.cpp": '#include "picture/bmp.h"\n',
        "tools/pack/picture/bmp.h": '#pragma once\n',
        "tools/pack/picture/bmp.cpp": '#include "picture/bmp.h"\n#include "host/host.h"\n',
        "tools/pack/loose.cpp": "\n",
        "tools/pack/misc/m.cpp": "\n",
    })
    problems = check(root)
    assert [p.split(": ", 1)[0] for p in problems] == [
        "tools/pack/host/file_io.cpp:3",
        "tools/pack/loose.cpp:1",
        "tools/pack/misc/m.cpp:1",
        "tools/pack/pe/image.cpp:1",
        "tools/pack/text/utf8.cpp:1",
        "tools/pack/host/file_io.cpp:2",
    ]
    assert "upward" in problems[0] and "text/utf8.h" in problems[0]
    assert "no folder" in problems[1] and "no folder" in problems[2]
    assert "peer" in problems[3]
    assert "without its folder" in problems[4]
    assert "cycle between tools/pack/host/file_io, tools/pack/host/host" in problems[5]
