"""The runs' raw outputs as a study keeps them: plain, or compressed with gzip (--compress), which
every reader takes alike."""

import gzip
import os
from pathlib import Path

from . import bounded

STREAMS = ("stdout", "stderr")


def read_text(path):
    """A run's stream as text, from the file or its .gz; empty when neither is there. Past the
    bound of a program's output, plain or unpacked, bounded.TooLarge."""
    path = Path(path)
    limit = bounded.PROGRAM_OUTPUT
    try:
        return bounded.read(path, limit, "a program's output").decode(errors="replace")
    except OSError:
        pass
    packed = path.with_name(path.name + ".gz")
    try:
        with gzip.open(packed, "rb") as stream:
            data = stream.read(limit + 1)
    except (OSError, EOFError):
        return ""
    if len(data) > limit:
        raise bounded.TooLarge(f"{packed}: unpacks to more than {limit:,} bytes, the bound of a "
                               "program's output")
    return data.decode(errors="replace")


def compress(run_dir):
    """Replaces the run's streams by their .gz, each written whole before the plain one goes."""
    for name in STREAMS:
        plain = Path(run_dir) / name
        if not plain.is_file():
            continue
        packed = plain.with_name(name + ".gz")
        temporary = plain.with_name(f".{name}.gz.{os.getpid()}.tmp")
        try:
            with open(plain, "rb") as source, gzip.open(temporary, "wb") as target:
                while chunk := source.read(1 << 20):
                    target.write(chunk)
            os.replace(temporary, packed)
        finally:
            temporary.unlink(missing_ok=True)
        plain.unlink()
