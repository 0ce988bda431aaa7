#!/usr/bin/python3
"""Checks that the filter's sources, or the host's, depend on each other one
way only.

Each folder of src/ is a layer; a file may include headers of its own layer
and of the layers below it, never of one above. Includes inside src/ may not
form a cycle either: a header and its source count as one module, so two
modules that need each other (a code family split in two) are a fault.

The host's folders (host/src/) are layers in the same way, in the order of
docs/architecture.md, and each public header of host/include/swhost/ belongs
to the layer whose folder defines it.

Usage: check_layers.py SRC_DIR
       check_layers.py --host HOST_DIR
"""
import os
import re
import sys

# Bottom first.
LAYERS = [
    "platform",  # zero-filled memory blocks, the DLL's entry
    "input",     # the stream buffer over the host's file
    "base",      # block layout, per-call working values, routine call helpers
    "codes",     # the handlers, one file per code family
    "entry",     # the read loop and the exported entry points
]
RANK = {name: rank for rank, name in enumerate(LAYERS)}
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
PUBLIC_PREFIX = "swfilter/"  # the public header, below every layer

# The host's folders, bottom first, and the layer of each public header.
HOST_LAYERS = ["common", "input", "filter", "identify", "document", "writers", "convert", "batch", "all"]
HOST_HEADERS = {
    "common": ["printable.h", "version.h"],
    "input": ["host_file.h", "input.h", "digest.h"],
    "filter": ["filter_library.h", "filter_info.h", "sink.h", "drive.h"],
    "identify": ["identify.h", "running_texts.h"],
    "document": ["code_page.h", "document.h", "paragraphs.h", "printer_fonts.h", "document_model.h"],
    "writers": ["writers.h", "trace.h"],
    "convert": ["convert.h"],
    "batch": ["batch.h", "output_file.h"],
    "all": ["swhost.h"],
}


def check_includes(files, resolve, layers):
    """Each file's includes against the layers: `files` are (path, rel,
    layer) of each source, `resolve(path, target)` gives an include's
    (module file, layer). Gives the faults and the module graph."""
    rank = {name: number for number, name in enumerate(layers)}
    faults = []
    graph = {}
    for path, rel, layer in files:
        if layer not in rank:
            faults.append(f"{rel}: lies in no layer (known: {', '.join(layers)})")
            continue
        module = os.path.splitext(rel)[0]
        graph.setdefault(module, [])
        with open(path, encoding="utf-8") as f:
            for number, line in enumerate(f, 1):
                m = INCLUDE.match(line)
                if not m or m.group(1).startswith(PUBLIC_PREFIX):
                    continue
                target = m.group(1)
                target_rel, target_layer = resolve(path, target)
                if target_layer not in rank:
                    faults.append(f"{rel}:{number}: includes {target}, which lies in no layer")
                elif rank[target_layer] > rank[layer]:
                    faults.append(f"{rel}:{number}: {layer}/ includes {target} of the higher layer {target_layer}/")
                target_module = os.path.splitext(target_rel)[0]
                if target_module != module:
                    graph[module].append(target_module)
    return faults, graph


def sources(root, prefix, layer_of):
    """(path, rel, layer) of every .h and .cpp below root."""
    found = []
    for folder, _, names in os.walk(root):
        for name in sorted(names):
            if name.endswith((".h", ".cpp")):
                path = os.path.join(folder, name)
                rel = os.path.relpath(path, root).replace(os.sep, "/")
                found.append((path, prefix + rel, layer_of(rel)))
    return found


def folder_of(rel):
    """A file's folder below src/; a file at its top is a layer of its own."""
    return rel.split("/")[0] if "/" in rel else os.path.splitext(rel)[0]


def main(src, host=False):
    if not host:
        files = sources(src, "", lambda rel: rel.split("/")[0])
        faults, graph = check_includes(files, lambda path, target: (target, target.split("/")[0]), LAYERS)
        return report(faults, graph, LAYERS)
    header_layer = {name: layer for layer, names in HOST_HEADERS.items() for name in names}
    files = sources(os.path.join(src, "src"), "src/", folder_of)
    files += sources(os.path.join(src, "include"), "include/", lambda rel: header_layer.get(rel.split("/")[-1]))

    def resolve(path, target):
        if target.startswith("swhost/"):
            return "include/" + target, header_layer.get(target[len("swhost/"):])
        joined = os.path.normpath(os.path.join(os.path.dirname(path), target))
        rel = os.path.relpath(joined, src).replace(os.sep, "/")
        return rel, folder_of(rel[len("src/"):])

    faults, graph = check_includes(files, resolve, HOST_LAYERS)
    return report(faults, graph, HOST_LAYERS)


def report(faults, graph, layers):
    # Cycles among the modules, found by a depth-first walk.
    state = {}
    def visit(node, trail):
        state[node] = "open"
        for nxt in graph.get(node, []):
            if nxt not in graph:
                continue
            if state.get(nxt) == "open":
                faults.append("include cycle: " + " -> ".join(trail[trail.index(nxt):] + [nxt]))
            elif nxt not in state:
                visit(nxt, trail + [nxt])
        state[node] = "done"
    for node in sorted(graph):
        if node not in state:
            visit(node, [node])

    for fault in faults:
        print(fault)
    print(f"{len(graph)} modules in {len(layers)} layers checked, {len(faults)} faults")
    return 1 if faults or not graph else 0


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "--host":
        sys.exit(main(sys.argv[2], host=True))
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1]))
