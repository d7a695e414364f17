#!/usr/bin/env python3
"""Turns the shared case table (library/tests/cases/members.txt) into a
VBScript test: one Sub per case with the member called by name on a new
object and the arguments in variables, so by-reference write-back shows.
(Wine's VBScript has no Execute, so the calls are written out here.)

    cases_to_vbs.py members.txt > cases.vbs
"""
import sys


def split_top(text, sep):
    parts, depth, cur = [], 0, ""
    for c in text:
        depth += c == "["
        depth -= c == "]"
        if c == sep and depth == 0:
            parts.append(cur.strip())
            cur = ""
        else:
            cur += c
    parts.append(cur.strip())
    return parts


def vb_string(s):
    return '"' + s.replace('"', '""') + '"'


def value(t):
    if t == "E":
        return "Empty"
    if t == "N":
        return "Null"
    kinds = {"I:": "CInt", "L:": "CLng", "D:": "CDbl"}
    if t[:2] in kinds:
        return "%s(%s)" % (kinds[t[:2]], vb_string(t[2:]))
    if t.startswith("S:"):
        return "CStr(%s)" % vb_string(t[2:])
    if t in ("B:True", "B:False"):
        return t[2:]
    if t.startswith("A"):
        colon = t.index(":")
        lower = int(t[1:colon])
        inner = t[colon + 2:-1]
        items = [value(x) for x in split_top(inner, ",")] if inner.strip() else []
        return "ArrayFrom(%d, Array(%s))" % (lower, ", ".join(items))
    raise SystemExit("cannot read the value " + t)


def main():
    out = ["' Written by cases_to_vbs.py from the shared case table.", ""]
    calls = []
    for number, line in enumerate(open(sys.argv[1], encoding="utf-8"), 1):
        line = line.rstrip("\r\n")
        if not line.strip() or line.startswith("#"):
            continue
        f = [x.strip() for x in line.split("|")]
        f += [""] * (6 - len(f))
        cls, member, args, result, after, events = f[:6]
        args = split_top(args, ";") if args else []
        name = "Case%d" % number
        calls.append(name)
        out.append("Sub %s()" % name)
        out.append("    Dim obj, res, number" + "".join(", v%d" % i for i in range(len(args))))
        out.append('    Set obj = CreateObject("Kestrix.%s")' % cls)
        for i, a in enumerate(args):
            if a != "M":
                out.append("    v%d = %s" % (i, value(a)))
        given = list(args)
        while given and given[-1] == "M":  # trailing arguments are left off, not left empty
            given.pop()
        passed = ", ".join("" if a == "M" else "v%d" % i for i, a in enumerate(given))
        out.append("    ClearEvents")
        out.append("    On Error Resume Next")
        out.append("    res = obj.%s(%s)" % (member, passed))
        out.append("    number = Err.Number")
        out.append("    On Error GoTo 0")
        arg_list = "Array(%s)" % ", ".join("v%d" % i for i in range(len(args)))
        out.append("    CheckCase %s, number, res, %s, %s, %s, %s" % (
            vb_string("line %d: %s" % (number, line)), vb_string(result), arg_list, vb_string(after),
            vb_string(events)))
        out.append("End Sub")
        out.append("")
    out.extend(calls)
    out.append("Finish")
    sys.stdout.write("\r\n".join(out) + "\r\n")


main()
