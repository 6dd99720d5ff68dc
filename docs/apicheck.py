#!/usr/bin/env python3
"""Checks the API reference over doxygen's XML:
`apicheck.py <output dir> <source root> <C++ compiler command...>`.

Doxygen warns on an undocumented class, but not on an undocumented member (with
HIDE_UNDOC_MEMBERS it leaves one out silently), nor on an undocumented specialisation, nor on a
member whose comment has no brief (a run of free functions under one `/// @{`), nor on an internal
name in what it shows. This fails (exit status 1), listing each, on:

- an entry the reference shows (a class, or a member of a header group, of a shown class or of a
  documented namespace) without a brief description;
- a public member of a shown class, a header group or a public namespace without any text, and an
  undocumented friend function, which doxygen leaves out (unless defaulted or deleted);
- a shown name, signature, base class, `#include` or text that names an internal namespace or
  header (`internal::`, `detail::`, `.../internal/...`), or, in libvantrel, whose operations live
  in vantrel::internal itself, a helper type of it by its bare name;
- a member shown on the page of another header than the one whose group marks it is inside;
- an operation shown in one of libvantrel's public namespaces that its public headers do not
  export there (docs/apifilter.py shows them there; this keeps it honest);
- a header whose view docs/apifilter.py could not make;
- a name a header's page lists that a program including only that header cannot use (one probe
  per page, compiled with the C++ compiler command given, as the build compiles: its launcher, the
  compiler, its arguments and flags; a using-declaration of each listed name, with only the page's
  header included), or a header that does not compile alone;
- past the entries, an internal name on any other page a reader can reach, or in the search data.

"Shown" is what the generated HTML pages hold: doxygen leaves some undocumented members out (a
defaulted comparison, a friend class), and those are not entries of the reference.
"""

import concurrent.futures
import html
import os
import re
import subprocess
import sys
import xml.etree.ElementTree as ET

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import apifilter  # noqa: E402

INTERNAL_NAME = re.compile(r"(?<![\w])(?:internal|detail)::")
INTERNAL_HEADER = re.compile(r"(?:^|/)(?:internal|detail)(?:/|\.hpp$)")
CLASS_KINDS = ("class", "struct", "union", "concept")


def text(e):
    return " ".join("".join(e.itertext()).split()) if e is not None else ""


def where(e, root):
    """file:line of an entry, the file as a path from the source root when it is found there."""
    loc = e.find("location")
    if loc is None:  # a header group: its header
        return text(e.find("title")) or "?"
    f = loc.get("file", "?")
    for lib in sorted(os.listdir(root)):
        p = os.path.join(lib, "include", f)
        if os.path.isfile(os.path.join(root, p)):
            f = p
            break
    return "%s:%s" % (f, loc.get("line", "?"))


def template_text(e):
    tp = e.find("templateparamlist")
    if tp is None:
        return ""
    return " ".join(" ".join(text(p.find(x)) for x in ("type", "declname", "defval"))
                    for p in tp.findall("param"))


def member_signature(m):
    parts = [text(m.find(x)) for x in ("definition", "argsstring", "type", "requiresclause")]
    if m.get("kind") == "variable":
        parts.append(text(m.find("initializer")))
    parts.append(template_text(m))
    return " ".join(parts)


def owner_name(cd):
    return text(cd.find("compoundname"))


def shares_run_text(m, owner):
    """Whether m is a class member in a run of like members that share one comment (`/// @{`
    ... `/// @}`: doxygen hands each the run's text, shown with the run)."""
    return (owner.get("kind") in CLASS_KINDS and m.get("kind") != "friend"
            and m.get("section") == "user-defined" and bool(text(m.find("detaileddescription"))))


class Pages:
    """The anchors of the generated HTML pages: what the reader is actually shown."""

    def __init__(self, html_dir):
        self.html_dir = html_dir
        self.anchors = {}

    def exists(self, compound):
        return os.path.isfile(os.path.join(self.html_dir, compound.get("id") + ".html"))

    def shows(self, compound, member):
        page = compound.get("id")
        if page not in self.anchors:
            path = os.path.join(self.html_dir, page + ".html")
            ids = set()
            if os.path.isfile(path):
                with open(path, encoding="utf-8") as f:
                    ids = set(re.findall(r'id="([^"]+)"', f.read()))
            self.anchors[page] = ids
        return member.get("id").rsplit("_1", 1)[-1] in self.anchors[page]


def shown_members(compounds, pages):
    """(member, the compound whose page shows it) for every member a page shows."""
    seen = set()
    for cd in compounds:
        if cd.get("kind") not in ("group", "namespace") + CLASS_KINDS or not pages.exists(cd):
            continue
        for sd in cd.findall("sectiondef"):
            for m in sd.findall("memberdef"):
                if m.get("id") in seen or not pages.shows(cd, m):
                    continue
                seen.add(m.get("id"))
                m.set("section", sd.get("kind"))
                yield m, cd


def helper_names(compounds, doxyfile):
    """Names of the helper types of the internal namespaces, which libvantrel's operations use
    unqualified (they are declared in vantrel::internal itself): the types the XML lists there,
    and the ones the configuration excludes one by one."""
    in_helpers = re.compile(r"(?:^|::)(?:internal|detail)(?:::|$)")
    names = set()
    for cd in compounds:
        if cd.get("kind") == "namespace" and in_helpers.search(text(cd.find("compoundname"))):
            names.update(text(c).split("::")[-1] for c in cd.findall("innerclass"))
            names.update(text(m.find("name")) for m in cd.iter("memberdef")
                         if m.get("kind") in ("typedef", "enum"))
    for o in ET.parse(doxyfile).getroot().iter("option"):
        if o.get("id") == "EXCLUDE_SYMBOLS":
            for v in o.findall("value"):
                scope, _, name = (v.text or "").rpartition("::")
                if in_helpers.search(scope):
                    names.add(name)
    return names


def unqualified_helpers(sig, helpers, params):
    """The helper names sig uses unqualified (and not as one of its template parameters)."""
    found = set(re.findall(r"(?<![\w:])([A-Za-z_]\w*)", sig)) & helpers
    return sorted(found - params)


def param_names(*entries):
    names = set()
    for e in entries:
        tp = e.find("templateparamlist")
        if tp is not None:
            for p in tp.findall("param"):
                names.add(text(p.find("declname")) or text(p.find("type")).split()[-1])
    return names


def group_regions(path):
    """(group, first line, last line) of each `/// \\addtogroup` region of a header."""
    regions, group, depth, start = [], None, 0, 0
    with open(path, encoding="utf-8") as f:
        for n, line in enumerate(f, 1):
            m = apifilter.ADDTOGROUP.match(line)
            if m and depth == 0:
                group, start = m.group(1), n
            elif apifilter.GROUP_OPEN.match(line) and group:
                depth += 1
            elif apifilter.GROUP_CLOSE.match(line) and group:
                depth -= 1
                if depth == 0:
                    regions.append((group, start, n))
                    group = None
    return regions


def header_pages(compounds):
    """(header, group) for each page of a header: the groups a `\\defgroup <id> <path>.hpp` opens."""
    for cd in compounds:
        if cd.get("kind") == "group" and text(cd.find("title")).endswith(".hpp"):
            yield text(cd.find("title")), cd


def probe_lines(page, by_id, namespaces):
    """(entry, name, code) for each name the page lists: code compiles where the name is declared.
    A member of a class is its class's (listed too); a specialisation without parameters must be
    complete, one with parameters needs its template. Each using-declaration is in a namespace of
    its own, so that names of one spelling in different namespaces do not meet."""
    out = []

    def own(decl):
        return "namespace probe_%d { %s }" % (len(out), decl)

    for m in page.iter("memberdef"):
        name = text(m.find("qualifiedname")) or text(m.find("name"))
        scope = name.rpartition("::")[0]
        if m.get("kind") == "define":
            out.append((m, name, "#ifndef %s\n#error %s\n#endif" % (name, name)))
        elif m.get("kind") in ("function", "variable", "typedef", "enum") and (
                not scope or scope in namespaces):
            out.append((m, name, own("using %s%s;" % ("" if scope else "::", name))))
    for ref in page.findall("innerclass"):
        c = by_id.get(ref.get("refid"))
        if c is None:
            continue
        name = text(c.find("compoundname"))
        params = c.find("templateparamlist")
        generic = params is not None and params.find("param") is not None
        if "<" in name:
            if not name.endswith(">"):
                continue  # a class nested in a template
            primary, args = name[:name.index("<")].strip(), name[name.index("<"):]
            scope, _, last = primary.rpartition("::")
            if generic:
                out.append((c, name, own("using %s;" % primary)))
            else:
                code = "static_assert(sizeof(%s%s) != 0);" % (last, args)
                out.append((c, name, "namespace %s { %s }" % (scope, code) if scope else code))
        elif generic:
            if name.rpartition("::")[0] in namespaces:
                out.append((c, name, own("using %s;" % name)))
        else:
            out.append((c, name, own("using probe = %s;" % name)))
    for ref in page.findall("innernamespace"):
        out.append((page, text(ref), own("namespace probe = %s;" % text(ref))))
    return out


def compile_probe(compiler, includes, path):
    """Compiles a probe with the compiler command (a list: launcher, compiler, flags), in C++20
    unless the command names a standard itself."""
    std = [] if any(a.startswith("-std=") for a in compiler) else ["-std=c++20"]
    run = subprocess.run(list(compiler) + std + ["-fsyntax-only", "-w"]
                         + ["-I" + i for i in includes] + [path],
                         capture_output=True, text=True)
    return run.returncode, run.stdout + run.stderr


def parallel_jobs():
    """The probes compiled at once: CMAKE_BUILD_PARALLEL_LEVEL when set, as for the build's own
    jobs; else at most 4."""
    level = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", "").strip()
    if level.isdigit() and int(level) > 0:
        return int(level)
    return min(4, os.cpu_count() or 1)


def probe_pages(compounds, root, out_dir, compiler):
    """A probe per header page: the header, then a declaration of each name it lists, each in a
    namespace of its own. A name whose line fails is one the header alone does not declare."""
    by_id = {cd.get("id"): cd for cd in compounds}
    namespaces = {text(cd.find("compoundname")) for cd in compounds if cd.get("kind") == "namespace"}
    includes = sorted(os.path.join(root, d, "include") for d in os.listdir(root)
                      if os.path.isdir(os.path.join(root, d, "include")))
    probe_dir = os.path.join(out_dir, "probes")
    os.makedirs(probe_dir, exist_ok=True)
    jobs = []
    for header, page in sorted(header_pages(compounds), key=lambda p: p[0]):
        code = ["#include \"%s\"" % header]
        at = {}
        for entry, name, decl in probe_lines(page, by_id, namespaces):
            for part in decl.split("\n"):
                code.append(part)
                at[len(code)] = (entry, name)
        path = os.path.join(probe_dir, page.get("id") + ".cpp")
        with open(path, "w", encoding="utf-8") as f:
            f.write("\n".join(code) + "\n")
        jobs.append((header, path, at))
    problems = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=parallel_jobs()) as pool:
        runs = pool.map(lambda j: compile_probe(compiler, includes, j[1]), jobs)
        for (header, path, at), (status, output) in zip(jobs, runs):
            if status == 0:
                continue
            errors = re.findall(r"^(.*?):(\d+):\d+: (?:fatal )?error: (.*)$", output, re.M)
            own = [e for e in errors if os.path.abspath(e[0]) == os.path.abspath(path)]
            if len(own) < len(errors) or not errors:
                # The header itself fails: its names fail with it.
                first = ([e for e in errors if e not in own] or [("?", "?", output.strip()[:200])])[0]
                problems.append("%s: does not compile alone: %s:%s: %s"
                                % (header, os.path.relpath(first[0], root), first[1], first[2]))
                continue
            failed = {}
            for _, line, _ in own:
                if int(line) in at:
                    failed.setdefault(at[int(line)][1], at[int(line)][0])
            for name, entry in sorted(failed.items()):
                problems.append("%s: %s: listed on the page of %s, which does not declare it:"
                                " include its header there, or give it a page of its own"
                                % (where(entry, root), name, header))
    return problems


def check(out_dir, root, compiler):
    xml_dir = os.path.join(out_dir, "xml")
    pages = Pages(os.path.join(out_dir, "html"))
    compounds, problems = [], []
    for name in sorted(os.listdir(xml_dir)):
        if name.endswith(".xml") and name not in ("index.xml", "Doxyfile.xml"):
            compounds.extend(ET.parse(os.path.join(xml_dir, name)).getroot().findall("compounddef"))

    log = os.path.join(out_dir, apifilter.LOG)
    if os.path.isfile(log):
        with open(log, encoding="utf-8") as f:
            problems.extend(line.rstrip("\n") for line in f)

    helpers = helper_names(compounds, os.path.join(xml_dir, "Doxyfile.xml"))
    region_cache = {}

    def regions(path):
        if path not in region_cache:
            region_cache[path] = group_regions(path)
        return region_cache[path]

    exported = apifilter.vantrel_exports(root)
    public = {v: k for k, v in apifilter.MOVED.items()}

    reported_pages = set()

    def report(e, name, what, page=None):
        problems.append("%s: %s: %s" % (where(e, root), name, what))
        reported_pages.add((page if page is not None else e).get("id") + ".html")

    def check_moved(e, qualified):
        scope, _, name = qualified.rpartition("::")
        if not name.startswith("operator"):
            name = name.split("<")[0]  # a specialisation: its template
        loc = e.find("location")
        declared_in = loc.get("file", "") if loc is not None else ""
        if scope in public and INTERNAL_HEADER.search(os.path.dirname(declared_in) + "/"):
            if (public[scope], name) not in exported:
                report(e, qualified, "shown in %s, which does not export it (using %s::%s;)"
                       % (scope, public[scope][len("vantrel::"):], name))

    def prose(e, name, page=None):
        said = text(e.find("briefdescription")) + " " + text(e.find("detaileddescription"))
        if INTERNAL_NAME.search(said) or re.search(r"\w/(?:internal|detail)/", said):
            report(e, name, "its text names an internal namespace or header", page)

    for cd in compounds:
        if cd.get("kind") == "group":
            prose(cd, text(cd.find("title")))
        if cd.get("kind") not in CLASS_KINDS or not pages.exists(cd):
            continue
        name = text(cd.find("compoundname"))
        if not text(cd.find("briefdescription")):
            report(cd, name, "no brief description")
        prose(cd, name)
        shown = [name, template_text(cd), text(cd.find("requiresclause")),
                 text(cd.find("initializer"))]  # a concept's definition
        shown += [text(b) for b in cd.findall("basecompoundref")]
        shown += [text(b) for b in cd.findall("derivedcompoundref")]
        leaks = [s for s in shown if INTERNAL_NAME.search(s)]
        if leaks:
            report(cd, name, "shows an internal name: " + " ".join(leaks))
        for inc in cd.findall("includes"):
            if INTERNAL_HEADER.search(text(inc)):
                report(cd, name, "shows #include <%s> (a class inside its header's group marks"
                       " shows that header)" % text(inc))
        check_moved(cd, name)

    # Doxygen leaves an undocumented member out (HIDE_UNDOC_MEMBERS) and warns of it, but not of
    # an undocumented friend: one that is not a defaulted or deleted comparison is reported here.
    for cd in compounds:
        if cd.get("kind") not in CLASS_KINDS or not pages.exists(cd):
            continue
        for m in cd.iter("memberdef"):
            args = text(m.find("argsstring")).replace(" ", "")
            if (m.get("kind") == "friend" and m.get("prot") != "private"
                    and text(m.find("type")) not in ("class", "struct", "union")
                    and not INTERNAL_NAME.search(text(m.find("name")))
                    and not args.endswith(("=default", "=delete"))
                    and not text(m.find("briefdescription"))
                    and not text(m.find("detaileddescription"))):
                report(m, text(m.find("qualifiedname")) or text(m.find("name")),
                       "an undocumented friend, left out of the reference")

    # With HIDE_UNDOC_MEMBERS doxygen warns of no undocumented member at all: it leaves it out.
    # Every public function, variable, type or enumeration of a shown class, a header group or a
    # public namespace needs its text, but for defaulted and deleted functions (the reference
    # leaves those out on purpose) and friends (above).
    listed = set()
    for cd in compounds:
        kind = cd.get("kind")
        if kind in CLASS_KINDS:
            if not pages.exists(cd):
                continue
        elif kind == "namespace":
            if INTERNAL_NAME.search(text(cd.find("compoundname")) + "::"):
                continue
        elif kind != "group":
            continue
        for m in cd.iter("memberdef"):
            args = text(m.find("argsstring")).replace(" ", "")
            name = text(m.find("qualifiedname")) or text(m.find("name"))
            if (m.get("id") in listed or m.get("prot") != "public" or m.get("kind") == "friend"
                    or INTERNAL_NAME.search(name) or args.endswith(("=default", "=delete"))
                    or text(m.find("briefdescription")) or text(m.find("detaileddescription"))):
                continue
            listed.add(m.get("id"))
            report(m, name, "undocumented, so left out of the reference without a warning")

    for m, owner in shown_members(compounds, pages):
        name = text(m.find("qualifiedname")) or text(m.find("name"))
        if not text(m.find("briefdescription")) and not shares_run_text(m, owner):
            run = text(m.find("detaileddescription"))
            report(m, name, "no brief description" + (
                " (a run under one `/// @{` shares its text among class members only: give each"
                " free function and friend its own line)" if run else ""), owner)
        prose(m, name, owner)
        sig = member_signature(m)
        if INTERNAL_NAME.search(sig):
            report(m, name, "shows an internal name: " + sig, owner)
        unqualified = unqualified_helpers(sig, helpers, param_names(m, owner)) if (
            where(m, root).startswith("vantrel/")) else None
        if unqualified:
            report(m, name, "shows the helper type %s: %s" % (", ".join(unqualified), sig), owner)
        if owner.get("kind") in ("group", "namespace"):
            check_moved(m, name)
        if owner.get("kind") == "group":
            # Doxygen merges the sections (`/// \\name`) of one title in one namespace, and shows
            # them all on the page of the first: a member may end up on another header's page.
            path, _, line = where(m, root).rpartition(":")
            full = os.path.join(root, path)
            if os.path.isfile(full) and not any(
                    g == owner_name(owner) and a <= int(line) <= b for g, a, b in regions(full)):
                report(m, name, "shown on the page of %s, not its own header's (two sections of"
                       " one title in one namespace: give them different titles)"
                       % text(owner.find("title")))

    problems.extend(probe_pages(compounds, root, out_dir, compiler))

    # Whatever the entries above miss (an index page, the search index): the pages a reader can
    # reach (not the directory pages, which nothing links to) and the search data, but for the
    # pages of the entries reported.
    for page in sorted(os.listdir(pages.html_dir)) + ["search/" + f for f in sorted(
            os.listdir(os.path.join(pages.html_dir, "search")))]:
        if page.startswith("dir_") or not page.endswith((".html", ".js")) or (
                page in reported_pages):
            continue
        with open(os.path.join(pages.html_dir, page), encoding="utf-8") as f:
            shown_text = html.unescape(re.sub(r"<[^>]*>", "", f.read()))
        for m in INTERNAL_NAME.finditer(shown_text):
            context = " ".join(shown_text[max(0, m.start() - 60):m.end() + 40].split())
            problems.append("html/%s: shows an internal name: ...%s..." % (page, context))
            break

    return problems


def main():
    if len(sys.argv) < 4:
        sys.exit("usage: apicheck.py <doxygen output dir (xml/, html/)> <source root>"
                 " <C++ compiler command...>")
    problems = check(sys.argv[1], sys.argv[2], sys.argv[3:])
    for p in problems:
        print(p)
    if problems:
        print("API reference: %d problem(s) above: each shown entry needs a brief, and shows only"
              " public names and headers, each declared by its page's header"
              " (docs/design.md, API reference)" % len(problems))
        sys.exit(1)


if __name__ == "__main__":
    main()
