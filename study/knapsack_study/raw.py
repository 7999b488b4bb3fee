"""The runs' raw outputs as a study keeps them: plain, or compressed with gzip (--compress), which
every reader takes alike."""

import gzip
import os
from pathlib import Path

STREAMS = ("stdout", "stderr")


def read_text(path):
    """A run's stream as text, from the file or its .gz; empty when neither is there."""
    path = Path(path)
    try:
        return path.read_bytes().decode(errors="replace")
    except OSError:
        pass
    try:
        with gzip.open(path.with_name(path.name + ".gz"), "rb") as stream:
            return stream.read().decode(errors="replace")
    except (OSError, EOFError):
        return ""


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
