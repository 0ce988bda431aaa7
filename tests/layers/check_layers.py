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


def check_host(host):
    """The host's layers: gives the faults and the module graph."""
    rank = {name: number for number, name in enumerate(HOST_LAYERS)}
    header_layer = {name: layer for layer, names in HOST_HEADERS.items() for name in names}
    faults = []
    graph = {}
    files = []
    for folder, _, names in os.walk(os.path.join(host, "src")):
        for name in sorted(names):
            if name.endswith((".h", ".cpp")):
                path = os.path.join(folder, name)
                rel = os.path.relpath(path, os.path.join(host, "src")).replace(os.sep, "/")
                layer = rel.split("/")[0] if "/" in rel else os.path.splitext(rel)[0]
                files.append((path, "src/" + rel, layer))
    for name in sorted(os.listdir(os.path.join(host, "include", "swhost"))):
        files.append((os.path.join(host, "include", "swhost", name), "include/swhost/" + name,
                      header_layer.get(name)))
    for path, rel, layer in files:
        if layer not in rank:
            faults.append(f"{rel}: lies in no layer (known: {', '.join(HOST_LAYERS)})")
            continue
        module = os.path.splitext(rel)[0]
        graph.setdefault(module, [])
        with open(path, encoding="utf-8") as f:
            for number, line in enumerate(f, 1):
                m = INCLUDE.match(line)
                if not m or m.group(1).startswith(PUBLIC_PREFIX):
                    continue
                target = m.group(1)
                if target.startswith("swhost/"):
                    target_rel = "include/" + target
                    target_layer = header_layer.get(target[len("swhost/"):])
                else:
                    joined = os.path.normpath(os.path.join(os.path.dirname(path), target))
                    target_rel = os.path.relpath(joined, host).replace(os.sep, "/")
                    inside = target_rel[len("src/"):]
                    target_layer = inside.split("/")[0] if "/" in inside else os.path.splitext(inside)[0]
                if target_layer not in rank:
                    faults.append(f"{rel}:{number}: includes {target}, which lies in no layer")
                elif rank[target_layer] > rank[layer]:
                    faults.append(f"{rel}:{number}: {layer} includes {target} of the higher layer {target_layer}")
                target_module = os.path.splitext(target_rel)[0]
                if target_module != module:
                    graph[module].append(target_module)
    return faults, graph, HOST_LAYERS


def main(src, host=False):
    if host:
        faults, graph, layers = check_host(src)
        return report(faults, graph, layers)
    faults = []
    graph = {}
    for folder, _, names in os.walk(src):
        for name in sorted(names):
            if not name.endswith((".h", ".cpp")):
                continue
            path = os.path.join(folder, name)
            rel = os.path.relpath(path, src).replace(os.sep, "/")
            layer = rel.split("/")[0]
            if layer not in RANK:
                faults.append(f"{rel}: folder {layer}/ is no layer (known: {', '.join(LAYERS)})")
                continue
            module = os.path.splitext(rel)[0]
            graph.setdefault(module, [])
            with open(path, encoding="utf-8") as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    target = m.group(1)
                    if target.startswith(PUBLIC_PREFIX):
                        continue
                    target_layer = target.split("/")[0]
                    if target_layer not in RANK:
                        faults.append(f"{rel}:{number}: includes {target}, which lies in no layer")
                    elif RANK[target_layer] > RANK[layer]:
                        faults.append(f"{rel}:{number}: {layer}/ includes {target} of the higher layer {target_layer}/")
                    target_module = os.path.splitext(target)[0]
                    if target_module != module:
                        graph[module].append(target_module)

    return report(faults, graph, LAYERS)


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
