"""The typing of the package has one source each: the annotated module for
zidovave, and _zidovave.pyi for the extension, which must name every class,
function, method and property the extension has, with its parameters."""

import ast
import inspect
from pathlib import Path

import zidovave
from zidovave import _zidovave

STUB = Path(zidovave.__file__).with_name("_zidovave.pyi")


def doc_parameters(function) -> list:
    """Parameter names from pybind11's signature line, "name(a: int, b: Optional[Tuple[int, int]]) -> ..."."""
    line = function.__doc__.splitlines()[0]
    inside = line[line.index("(") + 1:line.rindex(") ->")]
    names, depth, token = [], 0, ""
    for char in inside + ",":
        if char == "," and depth == 0:
            names.append(token.split(":")[0].strip())
            token = ""
            continue
        depth += char == "["
        depth -= char == "]"
        token += char
    return [n for n in names if n]


def stub_parameters(node: ast.FunctionDef) -> list:
    return [a.arg for a in node.args.args]


def public(names) -> set:
    return {n for n in names if not n.startswith("__") or n == "__init__"}


def test_the_extensions_stub_matches_the_extension():
    tree = ast.parse(STUB.read_text())
    stubbed = {node.name: node for node in tree.body if isinstance(node, (ast.FunctionDef, ast.ClassDef))}
    assert set(stubbed) == public(vars(_zidovave))
    for name, node in stubbed.items():
        real = getattr(_zidovave, name)
        if isinstance(node, ast.FunctionDef):
            assert stub_parameters(node) == doc_parameters(real), name
            continue
        members = {m.name: m for m in node.body if isinstance(m, ast.FunctionDef)}
        assert set(members) == public(vars(real)), name
        for member, definition in members.items():
            attribute = vars(real)[member]
            is_property = any(isinstance(d, ast.Name) and d.id == "property" for d in definition.decorator_list)
            assert is_property == isinstance(attribute, property), f"{name}.{member}"
            if not is_property:
                assert stub_parameters(definition) == doc_parameters(attribute), f"{name}.{member}"


def test_the_package_is_typed_in_its_own_source():
    package = Path(zidovave.__file__).parent
    assert (package / "py.typed").exists() and not (package / "__init__.pyi").exists()
    for name in zidovave.__all__:
        value = getattr(zidovave, name)
        if inspect.isfunction(value):
            hints = inspect.signature(value)
            assert hints.return_annotation is not inspect.Signature.empty, name
            for parameter in hints.parameters.values():
                assert parameter.annotation is not inspect.Parameter.empty, f"{name}({parameter.name})"
