"""The runs' raw outputs as a study keeps them: plain, or compressed with gzip (--compress), which
every reader takes alike."""

import codecs
import gzip
import os
from pathlib import Path

from . import bounded

STREAMS = ("stdout", "stderr")
CHUNK = 1 << 20
# zlib's own default: the outputs' genes, of two symbols or of digits, give level 9 such long
# chains of candidate matches that it packs them 9 to 28 times slower for some 14 % less room.
LEVEL = 6
# What splitlines ends a line at.
LINE_ENDS = "\n\r\x0b\x0c\x1c\x1d\x1e\x85\u2028\u2029"


class Unreadable(Exception):
    """A stream that broke off while it was read (a damaged .gz): read as no output at all."""


def read_text(path):
    """A run's stream as text, from the file or its .gz; empty when neither is there or it
    cannot be read whole. Past the bound of a program's output, plain or unpacked,
    bounded.TooLarge."""
    try:
        return "".join(_decoded(_stream(path)))
    except Unreadable:
        return ""


def read_lines(path):
    """The lines of read_text, read and decoded a piece at a time; bounded.TooLarge where read
    past the bound, and Unreadable where the reading failed, each once the lines before are
    given."""
    yield from split_lines(_decoded(_stream(path)))


def _stream(path):
    """The bytes of the stream, a piece at a time."""
    path = Path(path)
    limit = bounded.PROGRAM_OUTPUT
    try:
        stream = open(path, "rb")
    except OSError:
        stream = None
    if stream is not None:
        with stream:
            if os.path.isfile(path) and os.fstat(stream.fileno()).st_size > limit:
                raise bounded.TooLarge(f"{path}: longer than {limit:,} bytes, the bound of a "
                                       "program's output")
            yield from _chunks(stream, limit, path, "longer than")
        return
    packed = path.with_name(path.name + ".gz")
    try:
        stream = gzip.open(packed, "rb")
    except OSError:
        return
    with stream:
        yield from _chunks(stream, limit, packed, "unpacks to more than")


def _chunks(stream, limit, path, past):
    read = 0
    while True:
        try:
            chunk = stream.read(CHUNK)
        except (OSError, EOFError):
            raise Unreadable(str(path)) from None
        if not chunk:
            return
        read += len(chunk)
        if read > limit:
            raise bounded.TooLarge(f"{path}: {past} {limit:,} bytes, the bound of a program's "
                                   "output")
        yield chunk


def _decoded(chunks):
    decoder = codecs.getincrementaldecoder("utf-8")(errors="replace")
    for chunk in chunks:
        yield decoder.decode(chunk)
    yield decoder.decode(b"", final=True)


def split_lines(pieces):
    """The lines of the text the pieces make, as its splitlines gives them."""
    partial, after_return = [], False  # a line not ended yet; a line just ended by \r
    for piece in pieces:
        if piece and after_return:
            after_return = False
            piece = piece[1:] if piece[0] == "\n" else piece  # \r\n ends one line
        if not piece:
            continue
        lines = piece.splitlines(keepends=True)
        rest = lines.pop() if lines[-1][-1] not in LINE_ENDS else None
        for line in lines:
            if partial:
                line = "".join(partial) + line
                partial = []
            yield line[:-2] if line.endswith("\r\n") else line[:-1]
        if rest is None:
            after_return = lines[-1].endswith("\r")
        else:
            partial.append(rest)
    if partial:
        yield "".join(partial)


def size(run_dir, name="stdout"):
    """The bytes a run's stream takes on disk, plain or packed; 0 where it has none."""
    for path in (Path(run_dir) / name, Path(run_dir) / f"{name}.gz"):
        try:
            return os.stat(path).st_size
        except OSError:
            pass
    return 0


def compress(run_dir):
    """Replaces the run's streams by their .gz, each written whole before the plain one goes."""
    for name in STREAMS:
        plain = Path(run_dir) / name
        if not plain.is_file():
            continue
        packed = plain.with_name(name + ".gz")
        temporary = plain.with_name(f".{name}.gz.{os.getpid()}.tmp")
        try:
            with open(plain, "rb") as source, gzip.open(temporary, "wb",
                                                        compresslevel=LEVEL) as target:
                while chunk := source.read(1 << 20):
                    target.write(chunk)
            os.replace(temporary, packed)
        finally:
            temporary.unlink(missing_ok=True)
        plain.unlink()
