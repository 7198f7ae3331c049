#!/bin/sh
# Every C++ source of the project is as clang-format (the root .clang-format) writes it.
top=$1
command -v clang-format >/dev/null 2>&1 || { echo "SKIP: clang-format not found"; exit 77; }
cd "$top" || exit 1
files=$(find src tests fuzz bench tools -name '*.cpp' -o -name '*.h' 2>/dev/null)
clang-format --dry-run -Werror $files
