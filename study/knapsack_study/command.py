"""The ends every study command shares: each problem it can meet ends it with one message on the
error stream and an exit status of its own, never a traceback."""

import argparse
import sys

EXIT_BAD_INPUT, EXIT_USAGE, EXIT_UNAVAILABLE, EXIT_CANNOT_WRITE = 2, 64, 69, 73


class Usage(Exception):
    """A bad command line: said with a pointer to the command's --help."""


class Parser(argparse.ArgumentParser):
    """A command line parser that raises Usage instead of exiting, so each tool ends its own way."""

    def error(self, message):
        raise Usage(message)


class Unavailable(Exception):
    """Something the command needs is not on this machine."""


class InputError(Exception):
    """Input a tool cannot work with; the message names the file and the place."""


def cannot_write(error):
    where = error.filename if error.filename is not None else "the output"
    return f"{where}: cannot write: {error.strerror or error}"


def run_command(name, main, ends):
    """Exits with main()'s status. `ends` lists (exception type, status, message of the exception)
    in the order they are tried; a bad command line comes first, with its pointer to --help."""
    try:
        sys.exit(main())
    except Usage as problem:
        print(f"{name}: {problem}\nTry {name} --help.", file=sys.stderr)
        sys.exit(EXIT_USAGE)
    except tuple(kind for kind, _, _ in ends) as problem:
        status, message = next((status, message) for kind, status, message in ends
                               if isinstance(problem, kind))
        print(f"{name}: {message(problem)}", file=sys.stderr)
        sys.exit(status)
