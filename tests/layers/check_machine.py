#!/usr/bin/env python3
"""Nothing outside the machine layer reaches the system: no file of src/
outside it calls the file system, the environment, processes, sockets or
the wall clock directly. The machine layer is src/platform/ and the files
src/runtime/Machine*; everything else goes through runtime/MachineFiles.h
(files, environment, wall clock), runtime/Clock.h (timers and waits) and
the host interfaces of runtime/Host.h (programs, network, ...).

Comments and string literals are left out before the patterns are
matched, so a message that names a call is no call. Each file still
allowed to call the system directly is in ALLOWED below with its reason;
an entry whose file no longer makes any such call fails too, so the list
only shrinks.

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
    # The machine's own parts that do not live in its files yet.
    'src/runtime/AtomicFile.cpp': 'the one writer, which the desktop file system writes through',
    'src/runtime/DiskBudget.cpp': 'the disk budget of that writer: resolves the folders it counts',
    'src/runtime/Clock.cpp': 'the one clock: its real kind reads the wall clock',
    'src/runtime/Trace.cpp': 'the trace: records stream into its file as they come, a crash keeping what was written',
    'src/services/ProgramHost.cpp': 'the desktop ProgramHost: starts and ends real programs',
    'src/services/QtNetHost.cpp': 'the desktop NetHost: real sockets on the loopback and the network',
    'src/services/NetHost.cpp': 'the desktop NetHost\'s link opener: hands a link to the desktop\'s browser',
    'src/services/Printing.cpp': 'the desktop PrintHost: printers, print jobs and their PDF files',
    'src/services/X11Windows.cpp': 'the desktop WindowHost: finds the X display it talks to',
    'src/media/QtMediaHost.cpp': 'the desktop MediaHost: hands sound files to the audio output',
    'src/windows/Help.cpp': 'the desktop HelpHost: finds and starts the help program',
    'src/windows/FileDialogs.cpp': 'the native file dialog: names its chosen files by its own folder',
    'src/scripting/JsScriptEngine.cpp': 'the script engine\'s memory limit reads its own use from /proc',
    # Interfaces that need a real file where the machine's files give bytes.
    'src/plugins/PlugIns.cpp': 'hands a plug-in an open descriptor of a publication\'s file, as its interface asks',
    'src/services/cmd_browserprint.cpp': 'fills the print job\'s temporary file by its name, which the one writer then adopts',
    'src/media/MediaLength.cpp': 'maps a media file of up to 1 GB; the machine\'s files read, not map',
    # Not yet moved onto runtime/MachineFiles.h.
    'src/runtime/DiscImage.cpp': 'not yet moved: opens and reads the disc image file',
    'src/runtime/Package.cpp': 'not yet moved: the package\'s folder, as the package file is opened',
    'src/runtime/PackageFile.cpp': 'not yet moved: opens the package file',
    'src/runtime/PackageExtract.cpp': 'not yet moved: extracts files into the extraction folder',
    'src/runtime/PackageWriter.cpp': 'not yet moved: reads the files it packs',
    'src/app/StartWindow.cpp': 'not yet moved: the start window\'s folders and files',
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


def in_machine(rel):
    return rel.startswith(MACHINE_FOLDERS) or MACHINE_FILES.match(rel) is not None


def findings(root):
    """[(rel path, line, pattern name, text)] of every direct call outside
    the machine layer, and the set of files that have one."""
    found = []
    src = os.path.join(root, 'src')
    for dirpath, _, names in os.walk(src):
        for name in sorted(names):
            if not name.endswith(SOURCES):
                continue
            path = os.path.join(dirpath, name)
            rel = os.path.relpath(path, root).replace(os.sep, '/')
            if in_machine(rel):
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


def check(root, allowed):
    found = findings(root)
    problems = [f'{rel}:{number}: {pname}: {text}' for rel, number, pname, text in found if rel not in allowed]
    callers = {rel for rel, *_ in found}
    for rel in sorted(allowed):
        if rel not in callers:
            problems.append(f'{rel}: allowed to call the system but calls nothing: take it off the list')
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
            got = bool(check(tmp, {}))
            if got != caught:
                failures.append(f'{line!r}: {"missed" if caught else "caught, but is no call"}')
            os.remove(path)
        for rel in ('src/platform/Real.cpp', 'src/runtime/MachineDesktop.cpp'):
            with open(os.path.join(tmp, rel), 'w', encoding='utf-8') as f:
                f.write('int F() { return ::open("x", 0); }\n')
        if check(tmp, {}):
            failures.append('the machine layer was held to the check')
        os.remove(os.path.join(tmp, 'src', 'runtime', 'MachineDesktop.cpp'))
        with open(os.path.join(tmp, 'src', 'runtime', 'Other.cpp'), 'w', encoding='utf-8') as f:
            f.write('int F() { return ::open("x", 0); }\n')
        if not check(tmp, {}):
            failures.append('a runtime file outside Machine* was let through')
        if check(tmp, {'src/runtime/Other.cpp': 'test'}):
            failures.append('an allowed file was refused')
        if not check(tmp, {'src/services/Gone.cpp': 'test', 'src/runtime/Other.cpp': 'test'}):
            failures.append('an allow-list entry for a file without calls was kept')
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
    print(f'no direct system calls outside the machine layer ({len(ALLOWED)} files allowed)')
    return 0


if __name__ == '__main__':
    sys.exit(main())
