#!/usr/bin/env python3
"""The layers checker on a planted tree: an upward include fails, named with its file and
line; the downward includes beside it (a subfolder layer among them) pass, and so do the
tests of a folder whose tests follow a higher line. Then the repository's own table: the
renderer core and the Vulkan backend may not include the Direct3D 8 replacements above them,
and an include that would close a circle among the game's folders fails, while their tests
reach the game's fixtures.

Usage: check_layers_test.py CHECKER."""

import os
import subprocess
import sys
import tempfile

TABLE = """\
low:
mid/sub: low
mid/other: mid/sub
mid: mid/other
high: mid/sub
tests of mid/*: mid
"""

FILES = {
    "low/ok.h": '#pragma once\n#include <vector>\n',
    "low/up.cpp": '#include "low/ok.h"\n#include "high/top.h"\n',
    "mid/sub/fine.h": '#pragma once\n#include "low/ok.h"\n',
    "mid/sub/back.cpp": '#include "mid/sub/fine.h"\n#include "mid/other/next.h"\n',
    "mid/sub/fine_test.cpp": '#include "mid/other/next.h"\n#include "mid/testing/fixture.h"\n',
    "mid/sub/testing/helper.h": '#pragma once\n#include "mid/testing/fixture.h"\n',
    "mid/sub/high_test.cpp": '#include "high/top.h"\n',
    "mid/other/next.h": '#pragma once\n#include "mid/sub/fine.h"\n',
    "mid/testing/fixture.h": '#pragma once\n#include "mid/other/next.h"\n',
    "high/top.h": '#pragma once\n#include "mid/sub/fine.h"\n#include "low/ok.h"\n',
}


REAL_FILES = {
    "d3d/device.h": '#pragma once\n#include "gpu/core/surface.h"\n',
    "gpu/core/surface.h": '#pragma once\n',
    "gpu/core/planted.cpp": '#include "gpu/core/surface.h"\n#include "d3d/device.h"\n',
    "gpu/vulkan/planted.cpp": '#include "gpu/core/surface.h"\n#include "d3d/device.h"\n',
    # The game's folders: each include below closes a circle with the ones the tree has.
    "game/records/planted.h": '#pragma once\n#include "game/common/image_data.h"\n',
    "game/common/planted.cpp": '#include "game/records/shell.h"\n#include "game/camera/camera_state.h"\n',
    "game/camera/planted.cpp": '#include "game/common/image_data.h"\n'
                               '#include "game/behaviour/stage_records.h"\n',
    "game/objects/planted.cpp": '#include "game/shell/shell.h"\n',
    # The front end above the options, the levels and the machines, each above the next.
    "game/machines/planted.cpp": '#include "game/machines/actor.h"\n'
                                 '#include "game/levels/image_data.h"\n'
                                 '#include "game/frontend/front_end_controller.h"\n',
    "game/levels/planted.cpp": '#include "game/machines/image_data.h"\n'
                               '#include "game/options/menu_screen.h"\n',
    "game/options/planted.cpp": '#include "game/levels/image_data.h"\n'
                                '#include "game/frontend/front_end_screen.h"\n',
    # Their tests stand on the game's fixtures and may reach any folder.
    "game/common/planted_test.cpp": '#include "game/camera/camera_state.h"\n'
                                    '#include "game/testing/game_fixture.h"\n',
}


def check(checker, table_text, files, expected):
    with tempfile.TemporaryDirectory() as root:
        for path, text in files.items():
            os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(root, path), "w", encoding="utf-8") as f:
                f.write(text)
        table = os.path.join(root, "layers.txt")
        with open(table, "w", encoding="utf-8") as f:
            f.write(table_text)
        run = subprocess.run([sys.executable, checker, table, root], capture_output=True,
                             text=True)
    faults = sorted(line for line in run.stdout.splitlines() if ": includes " in line)
    if run.returncode != 1 or faults != expected:
        print(f"exit code {run.returncode}, expected 1 with only:")
        print("\n".join("  " + e for e in expected) + "\ngot:")
        print(run.stdout + run.stderr)
        return 1
    return 0


def main(argv):
    checker = argv[1]
    status = check(checker, TABLE, FILES, [
        'low/up.cpp:2: includes "high/top.h": low may not include high',
        'mid/sub/back.cpp:2: includes "mid/other/next.h": mid/sub may not include mid/other',
        'mid/sub/high_test.cpp:1: includes "high/top.h": mid/sub may not include high',
    ])
    real_table = os.path.join(os.path.dirname(os.path.abspath(checker)), "..", "layers.txt")
    with open(real_table, encoding="utf-8") as f:
        status |= check(checker, f.read(), REAL_FILES, [
            'game/camera/planted.cpp:2: includes "game/behaviour/stage_records.h": '
            'game/camera may not include game/behaviour',
            'game/common/planted.cpp:2: includes "game/camera/camera_state.h": '
            'game/common may not include game/camera',
            'game/levels/planted.cpp:2: includes "game/options/menu_screen.h": '
            'game/levels may not include game/options',
            'game/machines/planted.cpp:2: includes "game/levels/image_data.h": '
            'game/machines may not include game/levels',
            'game/machines/planted.cpp:3: includes "game/frontend/front_end_controller.h": '
            'game/machines may not include game/frontend',
            'game/objects/planted.cpp:1: includes "game/shell/shell.h": '
            'game/objects may not include game/shell',
            'game/options/planted.cpp:2: includes "game/frontend/front_end_screen.h": '
            'game/options may not include game/frontend',
            'game/records/planted.h:2: includes "game/common/image_data.h": '
            'game/records may not include game/common',
            'gpu/core/planted.cpp:2: includes "d3d/device.h": gpu/core may not include d3d',
            'gpu/vulkan/planted.cpp:2: includes "d3d/device.h": gpu/vulkan may not include d3d',
        ])
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv))
