"""Files written whole or not at all: the bytes go to a temporary name in the same directory,
which is renamed over the file once they are all on disk. A full disk or a crash leaves the file
as it was; the rename replaces a symbolic link of the name instead of writing through it."""

import csv
import io
import os
import tempfile
from pathlib import Path


def write(path, data, mode=None, sync=True):
    """Writes bytes or text (UTF-8) as the file at path (mode: its permissions, else those new
    files get; sync: on disk before the rename, which a file made again from others can skip);
    an OSError names path itself."""
    path = Path(path)
    if isinstance(data, str):
        data = data.encode("utf-8")
    temporary = None
    try:
        descriptor, temporary = tempfile.mkstemp(dir=path.parent, prefix=f".{path.name}.",
                                                 suffix=".part")
        with os.fdopen(descriptor, "wb") as stream:
            stream.write(data)
            if sync:
                stream.flush()
                os.fsync(stream.fileno())
        os.chmod(temporary, 0o666 & ~current_umask() if mode is None else mode)
        os.replace(temporary, path)
    except OSError as error:
        if temporary is not None:
            Path(temporary).unlink(missing_ok=True)
        raise OSError(error.errno, error.strerror, str(path)) from None


def copy(source, path):
    """A copy of the file at source, with its permissions."""
    with open(source, "rb") as stream:
        data = stream.read()
    write(path, data, os.stat(source).st_mode & 0o7777)


def write_csv(path, columns, rows):
    text = io.StringIO(newline="")
    writer = csv.DictWriter(text, columns, restval="", lineterminator="\n")
    writer.writeheader()
    writer.writerows(rows)
    write(path, text.getvalue())


def current_umask():
    mask = os.umask(0o022)
    os.umask(mask)
    return mask
