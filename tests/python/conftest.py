"""Fixtures of the Python module's tests. CTest runs them with PYTHONPATH on the build's python/
folder, LORIX_CLI naming the built lorix-cli and LORIX_SHARED_DATA the FVC sets."""
import os
import pathlib
import subprocess
import sys

import pytest

sys.path.insert(0, str(pathlib.Path(__file__).parent))
import ridge_images  # noqa: E402

BESIDE_THE_PROJECT = pathlib.Path(__file__).parents[3] / "shared" / "data"
SHARED_DATA = pathlib.Path(os.environ.get("LORIX_SHARED_DATA", BESIDE_THE_PROJECT))
FVC_SET = SHARED_DATA / "fvc2002-db1b"


@pytest.fixture(scope="session")
def fvc():
    """The path of one image of the shared FVC set: fvc("101_1")."""
    if not FVC_SET.is_dir():
        pytest.skip(f"the shared FVC images are absent ({FVC_SET})")
    return lambda name: str(FVC_SET / f"{name}.tif")


@pytest.fixture(scope="session")
def ridge_pair():
    """Two generated impressions (uint8 arrays) of one ridge pattern with forks."""
    return ridge_images.impressions()


@pytest.fixture(scope="session")
def cli(tmp_path_factory):
    """Runs lorix-cli in an empty folder (so with the default settings); answers its stdout."""
    program = os.environ.get("LORIX_CLI")
    if not program:
        pytest.skip("LORIX_CLI is not set")
    folder = tmp_path_factory.mktemp("cli")

    def run(*args):
        done = subprocess.run([program, *args], cwd=folder, capture_output=True, text=True)
        assert done.returncode in (0, 1), done.stderr
        return done.stdout

    return run
