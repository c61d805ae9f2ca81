#!/usr/bin/env python3
"""The folders of src/ depend one way: every quoted include that names a
folder of src/ ("folder/name.h") must name the file's own folder or one of
a lower layer in src/layers.txt. Prints each include that reaches up or
sideways (file, line, both layers) and exits 1; a folder of src/ missing
from the list, or a listed folder that does not exist, fails as well.

Usage: check_layers.py PROJECT_DIR
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"(([^"/]+)/[^"]*)"')
SOURCES = ('.h', '.hpp', '.cpp', '.cc', '.c', '.inc', '.def')


def read_layers(path):
    """{folder: (layer index, line text)} from the layers file."""
    layers = {}
    problems = []
    index = 0
    with open(path, encoding='utf-8') as f:
        for number, line in enumerate(f, 1):
            text = line.split('#', 1)[0].split()
            if not text:
                continue
            for folder in text:
                if folder in layers:
                    problems.append(f'{path}:{number}: {folder} is listed twice')
                layers[folder] = (index, ' '.join(text))
            index += 1
    return layers, problems


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else '.')
    src = os.path.join(root, 'src')
    layers_file = os.path.join(src, 'layers.txt')
    layers, problems = read_layers(layers_file)
    folders = sorted(d for d in os.listdir(src) if os.path.isdir(os.path.join(src, d)))
    for d in folders:
        if d not in layers:
            problems.append(f'src/{d}: the folder has no layer in src/layers.txt')
    for d in layers:
        if d not in folders:
            problems.append(f'src/layers.txt: {d} is not a folder of src/')

    files = 0
    for d in folders:
        if d not in layers:
            continue
        own, own_line = layers[d]
        for dirpath, _, names in os.walk(os.path.join(src, d)):
            for name in sorted(names):
                if not name.endswith(SOURCES):
                    continue
                path = os.path.join(dirpath, name)
                rel = os.path.relpath(path, root)
                files += 1
                with open(path, encoding='utf-8', errors='replace') as f:
                    for number, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if not m:
                            continue
                        other = m.group(2)
                        if other == d or other not in layers:
                            continue  # its own folder, or not a folder of src/
                        level, line_text = layers[other]
                        if level < own:
                            continue
                        how = 'a peer' if level == own else 'a higher layer'
                        problems.append(f'{rel}:{number}: {d} (layer {own + 1}: {own_line}) includes '
                                        f'"{m.group(1)}" from {other} '
                                        f'(layer {level + 1}: {line_text}), {how}')
    for p in problems:
        print(p)
    if problems:
        print(f'{len(problems)} problem(s); the layers, lowest first, are in src/layers.txt')
        return 1
    print(f'{files} files of {len(folders)} folders include only downwards')
    return 0


if __name__ == '__main__':
    sys.exit(main())
