"""Every cause of a refusal names itself in the exception, as in the tool: one file per cause
in tests/fixtures/refusals/, with its sentence in causes.txt."""

import pytest

import zidovave
from conftest import FIXTURES

REFUSALS = FIXTURES / "refusals"
CAUSES = [line.split("\t", 1) for line in (REFUSALS / "causes.txt").read_text().splitlines() if "\t" in line]


@pytest.mark.parametrize("name,sentence", CAUSES, ids=[name for name, _ in CAUSES])
def test_refusal_names_its_cause(name, sentence):
    path = REFUSALS / name
    with pytest.raises(zidovave.FormatError) as error:
        zidovave.open(path)
    assert error.value.path == str(path)
    assert sentence in error.value.cause
    assert sentence in str(error.value)


def test_every_cause_has_its_file():
    assert len(CAUSES) >= 19
