#!/usr/bin/env python3
"""Nothing outside the machine layer reaches the system: no file of src/
outside it calls the file system, the environment, processes, sockets or
the wall clock directly. The machine layer is src/platform/, the files
src/runtime/Machine* and the desktop parts of the machine (DESKTOP_PARTS
below, each with the part it implements); everything else goes through
runtime/MachineFiles.h (files, environment, wall clock), runtime/Clock.h
(timers and waits) and the machine's other parts (runtime/Machine.h:
programs, network, ...).

Comments and string literals are left out before the patterns are
matched, so a message that names a call is no call. Each file outside the
layer still allowed to call the system directly is in ALLOWED below with
its reason; an entry whose file no longer makes any such call fails too,
so the list only shrinks. A desktop part that is no longer a file of src/
fails as well.

Usage: check_machine.py PROJECT_DIR     check src/ of the project
       check_machine.py --self-test     show the check catches a planted call
"""
import os
import re
import sys
import tempfile

SOURCES = ('.h', '.hpp', '.cpp', '.cc', '.c', '.inc')

# The machine layer: where the direct calls live.
MACHINE_FOLDERS = ('src/platform/',)
MACHINE_FILES = re.compile(r'^src/runtime/Machine[^/]*$')


def _calls(names):
    # A call of a C function by its name, bare or as ::name, and not a
    # member of the same name (x.open(), x->open(), T::open()).
    return r'(?<![\w.>:])(?:(?:std)?::)?(?:' + '|'.join(names) + r')\s*\('


# Each pattern by name: what it catches.
PATTERNS = [
    ('C file calls (open, stat, unlink, mkdir, opendir, flock, ...)', _calls([
        'open', 'openat', 'creat', 'fopen', 'freopen', 'fdopen', 'stat', 'lstat', 'fstat', 'fstatat',
        'statx', 'unlink', 'unlinkat', 'rmdir', 'mkdir', 'mkdirat', 'rename', 'renameat', 'chmod',
        'fchmod', 'chown', 'access', 'faccessat', 'opendir', 'fdopendir', 'readdir', 'scandir', 'realpath',
        'getcwd', 'chdir', 'truncate', 'symlink', 'readlink', 'utimensat', 'futimens', 'flock', 'mkstemp',
        'mkostemp', 'mkdtemp', 'tmpfile', 'copy_file_range', 'statvfs'])),
    ('C++ file streams and std::filesystem',
     r'\bstd::filesystem\b|\bstd::[io]?fstream\b'),
    ('Qt file classes (QFile, QDir, QFileInfo, QSaveFile, QStandardPaths, ...)',
     r'\b(?:QFile|QDir|QFileInfo|QSaveFile|QTemporaryFile|QTemporaryDir|QDirIterator|QStandardPaths|'
     r'QLockFile|QFileSystemWatcher|QStorageInfo)\b'),
    ('environment (getenv, setenv, qgetenv, qEnvironmentVariable, environ, ...)',
     _calls(['getenv', 'secure_getenv', 'setenv', 'unsetenv', 'putenv', 'qgetenv', 'qputenv', 'qunsetenv',
             'qEnvironmentVariable', 'qEnvironmentVariableIsSet', 'qEnvironmentVariableIsEmpty',
             'qEnvironmentVariableIntValue']) + r'|\bQProcessEnvironment\b|\benviron\b'),
    ('processes (fork, exec*, system, popen, posix_spawn, QProcess)',
     _calls(['fork', 'vfork', 'execv', 'execvp', 'execve', 'execvpe', 'execl', 'execlp', 'execle', 'fexecve',
             'system', 'popen', 'posix_spawn', 'posix_spawnp']) + r'|\bQProcess\b'),
    ('sockets (socket, socketpair, Qt sockets and servers)',
     _calls(['socket', 'socketpair']) +
     r'|\b(?:QTcpSocket|QUdpSocket|QSslSocket|QLocalSocket|QLocalServer|QTcpServer|QNetworkAccessManager)\b'),
    ('the wall clock (time, clock_gettime, gettimeofday, QDateTime::current*, system_clock)',
     _calls(['time', 'clock_gettime', 'gettimeofday']) +
     r'|\bQDateTime::current\w*|\bQDate::currentDate\b|\bQTime::currentTime\b|\bsystem_clock\b'),
]
COMPILED = [(name, re.compile(rx)) for name, rx in PATTERNS]

# Names of the same families that only turn text into text, and includes:
# no call.
TEXT_ONLY = re.compile(r'(?m)^[ \t]*#[ \t]*include\b.*$|\bQFile::(?:en|de)codeName\b|\bQDir::(?:cleanPath|toNativeSeparators|fromNativeSeparators)\b|'
                       r'\bstd::filesystem::path\(')

# The desktop parts of the machine: each file implements one part of the
# desktop (or confined) machine, the real thing its null kind stands in for.
DESKTOP_PARTS = {
    'src/runtime/AtomicFile.cpp': 'Files(): the one writer the desktop file system writes through',
    'src/runtime/DiskBudget.cpp': 'Files(): the disk budget of that writer, which resolves the folders it counts',
    'src/runtime/Clock.cpp': 'the clock (runtime/Clock.h): its real kind reads the wall clock',
    'src/services/ProgramHost.cpp': 'Programs(): starts, watches and ends real programs and finds them on the PATH',
    'src/services/QtNetHost.cpp': 'Net(): real sockets, and links handed to the desktop\'s browser',
    'src/services/NetHost.cpp': 'Net() without its network module: links handed to the desktop\'s browser',
    'src/services/Printing.cpp': 'Printers(): the system\'s printers, the print dialog and PDF print jobs',
    'src/services/X11Windows.cpp': 'Windows(): other programs\' windows on the X display',
    'src/media/QtMediaHost.cpp': 'Media(): sound and video files handed to the audio and video output',
    'src/windows/Help.cpp': 'Help(): finds and starts the help program',
    'src/windows/FileDialogs.cpp': 'Dialogs(): the native file dialog, which names the files chosen in its folder',
}

# Files of src/ outside the machine layer that still call the system
# directly, each with why.
ALLOWED = {
    # The start, before Qt and before any machine is built.
    'src/app/Launcher.cpp': 'the sandbox\'s launcher: runs the player inside the kernel sandbox, before Qt',
    'src/app/ProgramOptions.cpp': 'the command line, also read by the sandbox\'s launcher, which links no machine',
    'src/app/VLRun.cpp': 'the start: reads the display variables and re-executes itself before Qt and the machine',
    'src/web/EngineStart.cpp': 'sets the web engine\'s variables, which it reads only from the environment, before Qt',
    'src/app/ProgramModules.cpp': 'finds the program\'s own modules beside its file, as the launcher does',
    'src/runtime/FolderList.h': 'the program\'s own folder, from /proc/self/exe',
    'src/runtime/ProgramFile.cpp': 'the program\'s own file, from /proc/self/exe',
    # What the command line names: the machine's files refuse a pipe, these take one.
    'src/app/EvalRun.cpp': 'reads the evaluated action file named on the command line, which may be a pipe',
    'src/app/PlayerMain.cpp': 'reads the script and writes the variables\' dump named on the command line (pipes too)',
    # The process itself, not the machine it runs on.
    'src/runtime/Trace.cpp': 'the trace: records stream into its file as they come, a crash keeping what was written',
    'src/scripting/JsScriptEngine.cpp': 'the script engine\'s memory limit reads its own use from /proc',
    # Interfaces that need a real file where the machine's files give bytes.
    'src/plugins/PlugIns.cpp': 'hands a plug-in an open descriptor of a publication\'s file, as its interface asks',
    'src/services/cmd_browserprint.cpp': 'fills the print job\'s temporary file by its name, which the one writer then adopts',
    # Not yet moved onto runtime/MachineFiles.h.
    'src/runtime/DiscImage.cpp': 'not yet moved: opens and reads the disc image file',
    'src/runtime/PackageExtract.cpp': 'not yet moved: extracts files into the extraction folder',
}


def strip(text):
    """The text with comments and string and character literals blanked
    (line breaks kept, so line numbers stay)."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith('//', i):
            j = text.find('\n', i)
            i = n if j < 0 else j
        elif text.startswith('/*', i):
            j = text.find('*/', i + 2)
            j = n if j < 0 else j + 2
            out.append('\n' * text.count('\n', i, j))
            i = j
        elif c == 'R' and text.startswith('R"', i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == '_')):
            k = text.find('(', i + 2)
            delim = ')' + text[i + 2:k] + '"'
            j = text.find(delim, k)
            j = n if j < 0 else j + len(delim)
            out.append('""' + '\n' * text.count('\n', i, j))
            i = j
        elif c in '"\'':
            j = i + 1
            while j < n and text[j] != c and text[j] != '\n':
                j += 2 if text[j] == '\\' else 1
            out.append(c + c)
            # An unclosed quote (a digit separator, 1'000) ends at the line.
            i = j if j < n and text[j] == '\n' else j + 1
        else:
            out.append(c)
            i += 1
    return ''.join(out)


def in_machine(rel, parts):
    return rel.startswith(MACHINE_FOLDERS) or MACHINE_FILES.match(rel) is not None or rel in parts


def findings(root, parts):
    """[(rel path, line, pattern name, text)] of every direct call outside
    the machine layer (`parts`: its desktop parts)."""
    found = []
    src = os.path.join(root, 'src')
    for dirpath, _, names in os.walk(src):
        for name in sorted(names):
            if not name.endswith(SOURCES):
                continue
            path = os.path.join(dirpath, name)
            rel = os.path.relpath(path, root).replace(os.sep, '/')
            if in_machine(rel, parts):
                continue
            with open(path, encoding='utf-8', errors='replace') as f:
                raw = f.read()
            lines = raw.split('\n')
            code = TEXT_ONLY.sub('', strip(raw)).split('\n')
            for number, line in enumerate(code, 1):
                for pname, rx in COMPILED:
                    if rx.search(line):
                        found.append((rel, number, pname, lines[number - 1].strip()))
    return found


def check(root, allowed, parts=None):
    parts = DESKTOP_PARTS if parts is None else parts
    found = findings(root, parts)
    problems = [f'{rel}:{number}: {pname}: {text}' for rel, number, pname, text in found if rel not in allowed]
    callers = {rel for rel, *_ in found}
    for rel in sorted(allowed):
        if rel not in callers:
            problems.append(f'{rel}: allowed to call the system but calls nothing: take it off the list')
    for rel in sorted(parts):
        if not os.path.isfile(os.path.join(root, rel)):
            problems.append(f'{rel}: named a desktop part of the machine but is no file: take it off the list')
        elif rel in allowed:
            problems.append(f'{rel}: both a desktop part of the machine and allowed: it is one or the other')
    return problems


def self_test():
    """A planted call of each kind is caught; the same text in a comment or
    a string, a member of the same name and the machine layer are not."""
    failures = []
    planted = {
        'fopen("x", "r");': True, '::open(p.c_str(), O_RDONLY);': True, 'QFile f(name);': True,
        'std::filesystem::remove(p);': True, 'auto h = getenv("HOME");': True, 'qgetenv("X");': True,
        'pid_t p = fork();': True, 'execvp(a, b);': True, 'system(cmd);': True, 'QProcess p;': True,
        'int s = socket(AF_INET, SOCK_STREAM, 0);': True, 'auto t = QDateTime::currentDateTime();': True,
        'time_t t = time(nullptr);': True, 'std::getenv("X");': True, 'closedir(opendir("."));': True, '::flock(fd, LOCK_EX);': True,
        '// fopen("x") in a comment': False, 'Msg("cannot fopen(x)");': False, 'file.open(name);': False,
        'reader->stat(x);': False, 'Files().Stat(path, info);': False, 'struct stat st {};': False,
        'Clock::time(x);': False, 'int systemValue(int);': False, 'QFile::decodeName(b);': False,
    }
    with tempfile.TemporaryDirectory() as tmp:
        os.makedirs(os.path.join(tmp, 'src', 'services'))
        os.makedirs(os.path.join(tmp, 'src', 'platform'))
        os.makedirs(os.path.join(tmp, 'src', 'runtime'))
        for k, (line, caught) in enumerate(planted.items()):
            path = os.path.join(tmp, 'src', 'services', f'f{k}.cpp')
            with open(path, 'w', encoding='utf-8') as f:
                f.write('void F() {\n  ' + line + '\n}\n')
            got = bool(check(tmp, {}, {}))
            if got != caught:
                failures.append(f'{line!r}: {"missed" if caught else "caught, but is no call"}')
            os.remove(path)
        for rel in ('src/platform/Real.cpp', 'src/runtime/MachineDesktop.cpp'):
            with open(os.path.join(tmp, rel), 'w', encoding='utf-8') as f:
                f.write('int F() { return ::open("x", 0); }\n')
        if check(tmp, {}, {}):
            failures.append('the machine layer was held to the check')
        os.remove(os.path.join(tmp, 'src', 'runtime', 'MachineDesktop.cpp'))
        with open(os.path.join(tmp, 'src', 'runtime', 'Other.cpp'), 'w', encoding='utf-8') as f:
            f.write('int F() { return ::open("x", 0); }\n')
        if not check(tmp, {}, {}):
            failures.append('a runtime file outside Machine* was let through')
        if check(tmp, {'src/runtime/Other.cpp': 'test'}, {}):
            failures.append('an allowed file was refused')
        if check(tmp, {}, {'src/runtime/Other.cpp': 'a part'}):
            failures.append('a desktop part of the machine was held to the check')
        if not check(tmp, {'src/services/Gone.cpp': 'test', 'src/runtime/Other.cpp': 'test'}, {}):
            failures.append('an allow-list entry for a file without calls was kept')
        if not check(tmp, {}, {'src/runtime/Other.cpp': 'a part', 'src/services/Gone.cpp': 'a part'}):
            failures.append('a desktop part that is no file was kept')
        if not check(tmp, {'src/runtime/Other.cpp': 'test'}, {'src/runtime/Other.cpp': 'a part'}):
            failures.append('a file both allowed and a desktop part was let through')
    for f in failures:
        print('self-test:', f)
    print('self-test: ' + ('FAILED' if failures else f'{len(planted)} planted lines judged right'))
    return 1 if failures else 0


def main():
    if len(sys.argv) > 1 and sys.argv[1] == '--self-test':
        return self_test()
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else '.')
    problems = check(root, ALLOWED)
    for p in problems:
        print(p)
    if problems:
        print(f'{len(problems)} direct system calls outside the machine layer (runtime/MachineFiles.h and the '
              'host interfaces reach the machine; tests/layers/check_machine.py lists the files still allowed)')
        return 1
    print(f'no direct system calls outside the machine layer ({len(DESKTOP_PARTS)} desktop parts of the machine, '
          f'{len(ALLOWED)} files allowed)')
    return 0


if __name__ == '__main__':
    sys.exit(main())
