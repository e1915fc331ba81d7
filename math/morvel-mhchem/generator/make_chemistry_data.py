#!/usr/bin/env python3
"""Writes the chemistry machine and pattern tables as the JSON texts the
library loads (data/machines.json, data/patterns.json).

The machines are written here the way they are easiest to review: per pattern,
the groups of states ("0|1|2") that share one task.  The output lists the
transitions per state, in the order they are tried: patterns in the order
below, and a "*" group added to every state of its machine, the "*" list
included.  Rerunning gives identical files.
"""
import json
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "data")


def A(type_, option=None):
    return {"type_": type_} if option is None else {"type_": type_, "option": option}


def T(actions=(), next_state=None, revisit=False, to_continue=False):
    acts = [a if isinstance(a, dict) else A(a) for a in ([actions] if isinstance(actions, (str, dict)) else actions)]
    return {"nextState": next_state, "revisit": revisit, "toContinue": to_continue, "action_": acts}


HYPHEN = A("insert", "hyphen")
BOND = A("bond", "-")
OUT1 = A("output", 1)
OUT2 = A("output", 2)

# Each machine: list of (patterns separated by "|", [(states separated by "|", task), ...]).
# A pattern name that itself holds "|" cannot occur: none of the names does.
CE = [
    ("empty", [("*", T("output"))]),
    ("else", [("0|1|2", T("beginsWithBond=false", revisit=True, to_continue=True))]),
    ("oxidation$", [("0", T("oxidation-output"))]),
    ("CMT", [("r", T("rdt=", "rt")), ("rd", T("rqt=", "rdt"))]),
    ("arrowUpDown", [("0|1|2|as", T(["sb=false", "output", "operator"], "1"))]),
    ("uprightEntities", [("0|1|2", T(["o=", "output"], "1"))]),
    ("orbital", [("0|1|2|3", T("o=", "o"))]),
    ("->", [("0|1|2|3", T("r=", "r")),
            ("a|as", T(["output", "r="], "r")),
            ("*", T(["output", "r="], "r"))]),
    ("+", [("o", T("d= kv", "d")),
           ("d|D", T("d=", "d")),
           ("q", T("d=", "qd")),
           ("qd|qD", T("d=", "qd")),
           ("dq", T(["output", "d="], "d")),
           ("3", T(["sb=false", "output", "operator"], "0"))]),
    ("amount", [("0|2", T("a=", "a"))]),
    ("pm-operator", [("0|1|2|a|as", T(["sb=false", "output", A("operator", "\\pm")], "0"))]),
    ("operator", [("0|1|2|a|as", T(["sb=false", "output", "operator"], "0"))]),
    ("-$", [("o|q", T(["charge or bond", "output"], "qd")),
            ("d", T("d=", "d")),
            ("D", T(["output", BOND], "3")),
            ("q", T("d=", "qd")),
            ("qd", T("d=", "qd")),
            ("qD|dq", T(["output", BOND], "3"))]),
    ("-9", [("3|o", T(["output", HYPHEN], "3"))]),
    ("- orbital overlap", [("o", T(["output", HYPHEN], "2")),
                           ("d", T(["output", HYPHEN], "2"))]),
    ("-", [("0|1|2", T([OUT1, "beginsWithBond=true", BOND], "3")),
           ("3", T(BOND)),
           ("a", T(["output", HYPHEN], "2")),
           ("as", T([OUT2, BOND], "3")),
           ("b", T("b=")),
           ("o", T(A("- after o/d", False), "2")),
           ("q", T(A("- after o/d", False), "2")),
           ("d|qd|dq", T(A("- after o/d", True), "2")),
           ("D|qD|p", T(["output", BOND], "3"))]),
    ("amount2", [("1|3", T("a=", "a"))]),
    ("letters", [("0|1|2|3|a|as|b|p|bp|o", T("o=", "o")),
                 ("q|dq", T(["output", "o="], "o")),
                 ("d|D|qd|qD", T("o after d", "o"))]),
    ("digits", [("o", T("q=", "q")),
                ("d|D", T("q=", "dq")),
                ("q", T(["output", "o="], "o")),
                ("a", T("o=", "o"))]),
    ("space A", [("b|p|bp", T())]),
    ("space", [("a", T([], "as")),
               ("0", T("sb=false")),
               ("1|2", T("sb=true")),
               ("r|rt|rd|rdt|rdq", T("output", "0")),
               ("*", T(["output", "sb=true"], "1"))]),
    ("1st-level escape", [("1|2", T(["output", A("insert+p1", "1st-level escape")])),
                          ("*", T(["output", A("insert+p1", "1st-level escape")], "0"))]),
    ("[(...)]", [("r|rt", T("rd=", "rd")),
                 ("rd|rdt", T("rq=", "rdq"))]),
    ("...", [("o|d|D|dq|qd|qD", T(["output", A("bond", "...")], "3")),
             ("*", T([OUT1, A("insert", "ellipsis")], "1"))]),
    (". |* ", [("*", T(["output", A("insert", "addition compound")], "1"))]),
    ("state of aggregation $", [("*", T(["output", "state of aggregation"], "1"))]),
    ("{[(", [("a|as|o", T(["o=", "output", "parenthesisLevel++"], "2")),
             ("0|1|2|3", T(["o=", "output", "parenthesisLevel++"], "2")),
             ("*", T(["output", "o=", "output", "parenthesisLevel++"], "2"))]),
    (")]}", [("0|1|2|3|b|p|bp|o", T(["o=", "parenthesisLevel--"], "o")),
             ("a|as|d|D|q|qd|qD|dq", T(["output", "o=", "parenthesisLevel--"], "o"))]),
    (", ", [("*", T(["output", "comma"], "0"))]),
    ("^_", [("*", T())]),
    ("^{(...)}|^($...$)", [("0|1|2|as", T("b=", "b")),
                           ("p", T("b=", "bp")),
                           ("3|o", T("d= kv", "D")),
                           ("q", T("d=", "qD")),
                           ("d|D|qd|qD|dq", T(["output", "d="], "D"))]),
    ("^a|^\\x{}{}|^\\x{}|^\\x|'", [("0|1|2|as", T("b=", "b")),
                                  ("p", T("b=", "bp")),
                                  ("3|o", T("d= kv", "d")),
                                  ("q", T("d=", "qd")),
                                  ("d|qd|D|qD", T("d=")),
                                  ("dq", T(["output", "d="], "d"))]),
    ("_{(state of aggregation)}$", [("d|D|q|qd|qD|dq", T(["output", "q="], "q"))]),
    ("_{(...)}|_($...$)|_9|_\\x{}{}|_\\x{}|_\\x", [("0|1|2|as", T("p=", "p")),
                                                  ("b", T("p=", "bp")),
                                                  ("3|o", T("q=", "q")),
                                                  ("d|D", T("q=", "dq")),
                                                  ("q|qd|qD|dq", T(["output", "q="], "q"))]),
    ("=<>", [("0|1|2|3|a|as|o|q|d|D|qd|qD|dq", T([OUT2, "bond"], "3"))]),
    ("#", [("0|1|2|3|a|as|o", T([OUT2, A("bond", "#")], "3"))]),
    ("{}", [("*", T(OUT1, "1"))]),
    ("{...}", [("0|1|2|3|a|as|b|p|bp", T("o=", "o")),
               ("o|d|D|q|qd|qD|dq", T(["output", "o="], "o"))]),
    ("$...$", [("a", T("a=")),
               ("0|1|2|3|as|b|p|bp|o", T("o=", "o")),
               ("as|o", T("o=")),
               ("q|d|D|qd|qD|dq", T(["output", "o="], "o"))]),
    ("\\bond{(...)}", [("*", T([OUT2, "bond"], "3"))]),
    ("\\frac{(...)}", [("*", T([OUT1, "frac-output"], "3"))]),
    ("\\overset{(...)}", [("*", T([OUT2, "overset-output"], "3"))]),
    ("\\underset{(...)}", [("*", T([OUT2, "underset-output"], "3"))]),
    ("\\underbrace{(...)}", [("*", T([OUT2, "underbrace-output"], "3"))]),
    ("\\color{(...)}{(...)}1|\\color(...){(...)}2", [("*", T([OUT2, "color-output"], "3"))]),
    ("\\color{(...)}0", [("*", T([OUT2, "color0-output"]))]),
    ("\\ce{(...)}", [("*", T([OUT2, "ce"], "3"))]),
    ("\\,", [("*", T([OUT1, "copy"], "1"))]),
    ("\\x{}{}|\\x{}|\\x", [("0|1|2|3|a|as|b|p|bp|o|c0", T(["o=", "output"], "3")),
                          ("*", T(["output", "o=", "output"], "3"))]),
    ("others", [("*", T([OUT1, "copy"], "3"))]),
    ("else2", [("a", T("a to o", "o", revisit=True)),
               ("as", T(["output", "sb=true"], "1", revisit=True)),
               ("r|rt|rd|rdt|rdq", T("output", "0", revisit=True)),
               ("*", T(["output", "copy"], "3"))]),
]

AMOUNT = [
    ("empty", [("*", T())]),
    ("1/2$", [("0", T("1/2"))]),
    ("else", [("0", T([], "1", revisit=True))]),
    ("$(...)$", [("*", T("tex-math tight"))]),
    (",", [("*", T(A("insert", "commaDecimal")))]),
    ("else2", [("*", T("copy"))]),
]

FORMULA_O = [
    ("empty", [("*", T())]),
    ("1/2$", [("0", T("1/2"))]),
    ("else", [("0", T([], "1", revisit=True))]),
    ("letters", [("*", T("rm"))]),
    ("\\ca", [("*", T(A("insert", "circa")))]),
    ("\\x{}{}|\\x{}|\\x", [("*", T("copy"))]),
    ("${(...)}$|$(...)$", [("*", T("tex-math"))]),
    ("{(...)}", [("*", T("{text}"))]),
    ("else2", [("*", T("copy"))]),
]

TEXT = [
    ("empty", [("*", T("output"))]),
    ("{...}", [("*", T("text="))]),
    ("${(...)}$|$(...)$", [("*", T(["output", "tex-math"]))]),
    ("\\greek", [("*", T(["output", "rm"]))]),
    ("\\,|\\x{}{}|\\x{}|\\x", [("*", T(["output", "copy"]))]),
    ("else", [("*", T("text="))]),
]

COLOR_AND_ESCAPES = [
    ("\\color{(...)}{(...)}1|\\color(...){(...)}2", [("*", T("color-output"))]),
    ("\\color{(...)}0", [("*", T("color0-output"))]),
    ("\\ce{(...)}", [("*", T("ce"))]),
    ("\\,|\\x{}{}|\\x{}|\\x", [("*", T("copy"))]),
    ("else2", [("*", T("copy"))]),
]

PQ = [
    ("empty", [("*", T())]),
    ("state of aggregation $", [("*", T("state of aggregation"))]),
    ("i$", [("0", T([], "!f", revisit=True))]),
    ("(KV letters),", [("0", T("rm", "0"))]),
    ("formula$", [("0", T([], "f", revisit=True))]),
    ("1/2$", [("0", T("1/2"))]),
    ("else", [("0", T([], "!f", revisit=True))]),
    ("${(...)}$|$(...)$", [("*", T("tex-math"))]),
    ("{(...)}", [("*", T("text"))]),
    ("a-z", [("f", T("tex-math"))]),
    ("letters", [("*", T("rm"))]),
    ("-9.,9", [("*", T("9,9"))]),
    (",", [("*", T(A("insert+p1", "comma enumeration S")))]),
] + COLOR_AND_ESCAPES

BD = [
    ("empty", [("*", T())]),
    ("x$", [("0", T([], "!f", revisit=True))]),
    ("formula$", [("0", T([], "f", revisit=True))]),
    ("else", [("0", T([], "!f", revisit=True))]),
    ("-9.,9 no missing 0", [("*", T("9,9"))]),
    (".", [("*", T(A("insert", "electron dot")))]),
    ("a-z", [("f", T("tex-math"))]),
    ("x", [("*", T(A("insert", "KV x")))]),
    ("letters", [("*", T("rm"))]),
    ("'", [("*", T(A("insert", "prime")))]),
    ("${(...)}$|$(...)$", [("*", T("tex-math"))]),
    ("{(...)}", [("*", T("text"))]),
] + COLOR_AND_ESCAPES

OXIDATION = [
    ("empty", [("*", T())]),
    ("roman numeral", [("*", T("roman-numeral"))]),
    ("${(...)}$|$(...)$", [("*", T("tex-math"))]),
    ("else", [("*", T("copy"))]),
]

TEX_MATH = [
    ("empty", [("*", T("output"))]),
    ("\\ce{(...)}", [("*", T(["output", "ce"]))]),
    ("{...}|\\,|\\x{}{}|\\x{}|\\x", [("*", T("o="))]),
    ("else", [("*", T("o="))]),
]

TEX_MATH_TIGHT = [
    ("empty", [("*", T("output"))]),
    ("\\ce{(...)}", [("*", T(["output", "ce"]))]),
    ("{...}|\\,|\\x{}{}|\\x{}|\\x", [("*", T("o="))]),
    ("-|+", [("*", T("tight operator"))]),
    ("else", [("*", T("o="))]),
]

DECIMAL = [
    ("empty", [("*", T())]),
    (",", [("*", T("comma"))]),
    ("else", [("*", T("copy"))]),
]

PU = [
    ("empty", [("*", T("output"))]),
    ("space$", [("*", T(["output", "space"]))]),
    ("{[(|)]}", [("0|a", T("copy"))]),
    ("(-)(9)^(-9)", [("0", T("number^", "a"))]),
    ("(-)(9.,9)(e)(99)", [("0", T("enumber", "a"))]),
    ("space", [("0|a", T())]),
    ("pm-operator", [("0|a", T(A("operator", "\\pm"), "0"))]),
    ("operator", [("0|a", T("copy", "0"))]),
    ("//", [("d", T("o=", "/"))]),
    ("/", [("d", T("o=", "/"))]),
    ("{...}|else", [("0|d", T("d=", "d")),
                    ("a", T(["space", "d="], "d")),
                    ("/|q", T("q=", "q"))]),
]

PU_2 = [
    ("empty", [("*", T("output"))]),
    ("*", [("*", T(["output", "cdot"], "0"))]),
    ("\\x", [("*", T("rm="))]),
    ("space", [("*", T(["output", "space"], "0"))]),
    # A caret is an exponent after a unit ("m^2"), a number ("10^3") and a
    # command ("\\Omega^2") alike; left to "else" it became a character of
    # its own, and the digits after it a second superscript ("10^^{3}").
    # State "e" follows an exponent: one more ("m^2^3", "a10^3") starts a new
    # unit instead of a double superscript TeX refuses.
    ("^{(...)}|^(-1)", [("0|1", T("^(-1)", "e")),
                        ("e", T(["output", "^(-1)"], "e"))]),
    ("-9.,9", [("0", T("rm=", "0")),
               ("1", T("^(-1)", "e")),
               ("e", T(["output", "rm="], "0"))]),
    ("{...}|else", [("*", T("rm=", "1"))]),
]

PU_DECIMAL = [
    ("empty", [("0", T("output-0")), ("o", T("output-o"))]),
    (",", [("0", T(["output-0", "comma"], "o"))]),
    (".", [("0", T(["output-0", "copy"], "o"))]),
    ("else", [("*", T("text="))]),
]

MACHINES = [
    ("ce", CE), ("a", AMOUNT), ("o", FORMULA_O), ("text", TEXT), ("pq", PQ), ("bd", BD),
    ("oxidation", OXIDATION), ("tex-math", TEX_MATH), ("tex-math tight", TEX_MATH_TIGHT),
    ("9,9", DECIMAL), ("pu", PU), ("pu-2", PU_2), ("pu-9,9", PU_DECIMAL),
]




def expand(rules):
    states = {}
    for _, groups in rules:
        for group, _ in groups:
            for s in group.split("|"):
                states.setdefault(s, [])
    for patterns, groups in rules:
        for group, task in groups:
            for s in group.split("|"):
                for p in patterns.split("|"):
                    if s == "*":
                        for lst in states.values():
                            lst.append({"pattern": p, "task": task})
                    else:
                        states[s].append({"pattern": p, "task": task})
    return states


def dump(v):
    return json.dumps(v, ensure_ascii=False, separators=(", ", ": "))


def write_machines():
    lines = ["{"]
    for mi, (name, rules) in enumerate(MACHINES):
        states = expand(rules)
        lines.append(f"  {dump(name)}: {{")
        lines.append('    "transitions": {')
        for si, (state, lst) in enumerate(states.items()):
            lines.append(f"      {dump(state)}: [")
            for ti, t in enumerate(lst):
                sep = "," if ti + 1 < len(lst) else ""
                lines.append(f"        {dump(t)}{sep}")
            lines.append("      ]" + ("," if si + 1 < len(states) else ""))
        lines.append("    },")
        lines.append('    "hasLocalActions": true')
        lines.append("  }" + ("," if mi + 1 < len(MACHINES) else ""))
    lines.append("}")
    return "\n".join(lines) + "\n"


GREEK = ("alpha|beta|gamma|delta|epsilon|zeta|eta|theta|iota|kappa|lambda|mu|nu|xi|omicron|pi|rho|sigma|tau|"
         "upsilon|phi|chi|psi|omega|Gamma|Delta|Theta|Lambda|Xi|Pi|Sigma|Upsilon|Phi|Psi|Omega")
GREEK_LOWER = ("alpha|beta|gamma|delta|epsilon|zeta|eta|theta|iota|kappa|lambda|mu|nu|xi|omicron|pi|rho|sigma|tau|"
               "upsilon|phi|chi|psi|omega")

REGEX = [
    ("empty", r"^$"),
    ("else", r"^."),
    ("else2", r"^."),
    ("space", r"^\s"),
    ("space A", r"^\s(?=[A-Z\\$])"),
    ("space$", r"^\s$"),
    ("a-z", r"^[a-z]"),
    ("x", r"^x"),
    ("x$", r"^x$"),
    ("i$", r"^i$"),
    ("letters", r"^(?:[a-zA-Z\u03B1-\u03C9\u0391-\u03A9?@]|(?:\\(?:" + GREEK + r")(?:\s+|\{\}|(?![a-zA-Z]))))+"),
    ("\\greek", r"^\\(?:" + GREEK + r")(?:\s+|\{\}|(?![a-zA-Z]))"),
    ("one lowercase latin letter $", r"^(?:([a-z])(?:$|[^a-zA-Z]))$"),
    ("$one lowercase latin letter$ $", r"^\$(?:([a-z])(?:$|[^a-zA-Z]))\$$"),
    ("one lowercase greek letter $",
     r"^(?:\$?[\u03B1-\u03C9]\$?|\$?\\(?:" + GREEK_LOWER + r")\s*\$?)(?:\s+|\{\}|(?![a-zA-Z]))$"),
    ("digits", r"^[0-9]+"),
    ("-9.,9", r"^[+\-]?(?:[0-9]+(?:[,.][0-9]+)?|[0-9]*(?:\.[0-9]+))"),
    ("-9.,9 no missing 0", r"^[+\-]?[0-9]+(?:[.,][0-9]+)?"),
    ("_{(state of aggregation)}$", r"^_\{(\([a-z]{1,3}\))\}"),
    ("{[(", r"^(?:\\\{|\[|\()"),
    (")]}", r"^(?:\)|\]|\\\})"),
    (", ", r"^[,;]\s*"),
    (",", r"^[,;]"),
    (".", r"^[.]"),
    (". ", r"^([.\u22C5\u00B7\u2022])\s*"),
    ("...", r"^\.\.\.(?=$|[^.])"),
    ("* ", r"^([*])\s*"),
    ("^a", r"^\^([0-9]+|[^\\_])"),
    ("^\\x", r"^\^(\\[a-zA-Z]+)\s*"),
    ("^(-1)", r"^\^(-?\d+)"),
    ("'", r"^'"),
    ("_9", r"^_([+\-]?[0-9]+|[^\\])"),
    ("_\\x", r"^_(\\[a-zA-Z]+)\s*"),
    ("^_", r"^(?:\^(?=_)|\_(?=\^)|[\^_]$)"),
    ("{}", r"^\{\}"),
    ("=<>", r"^[=<>]"),
    ("#", r"^[#\u2261]"),
    ("+", r"^\+"),
    ("-$", r"^-(?=[\s_},;\]/]|$|\([a-z]+\))"),
    ("-9", r"^-(?=[0-9])"),
    ("- orbital overlap", r"^-(?=(?:[spd]|sp)(?:$|[\s,;\)\]\}]))"),
    ("-", r"^-"),
    ("pm-operator", r"^(?:\\pm|\$\\pm\$|\+-|\+\/-)"),
    ("operator", r"^(?:\+|(?:[\-=<>]|<<|>>|\\approx|\$\\approx\$)(?=\s|$|-?[0-9]))"),
    ("arrowUpDown", r"^(?:v|\(v\)|\^|\(\^\))(?=$|[\s,;\)\]\}])"),
    ("->", r"^(?:<->|<-->|->|<-|<=>>|<<=>|<=>|[\u2192\u27F6\u21CC])"),
    ("CMT", r"^[CMT](?=\[)"),
    ("1st-level escape", r"^(&|\\\\|\\hline)\s*"),
    ("\\,", r"^(?:\\[,\ ;:])"),
    ("\\ca", r"^\\ca(?:\s+|(?![a-zA-Z]))"),
    ("\\x", r"^(?:\\[a-zA-Z]+\s*|\\[_&{}%])"),
    ("orbital", r"^(?:[0-9]{1,2}[spdfgh]|[0-9]{0,2}sp)(?=$|[^a-zA-Z])"),
    ("others", r"^[\/~|]"),
    ("oxidation$", r"^(?:[+-][IVX]+|\\pm\s*0|\$\\pm\$\s*0)$"),
    ("d-oxidation$", r"^(?:[+-]?\s?[IVX]+|\\pm\s*0|\$\\pm\$\s*0)$"),
    ("roman numeral", r"^[IVX]+"),
    ("1/2$", r"^[+\-]?(?:[0-9]+|\$[a-z]\$|[a-z])\/[0-9]+(?:\$[a-z]\$|[a-z])?$"),
    ("(KV letters),", r"^(?:[A-Z][a-z]{0,2}|i)(?=,)"),
    ("uprightEntities", r"^(?:pH|pOH|pC|pK|iPr|iBu)(?=$|[^a-zA-Z])"),
    ("/", r"^\s*(\/)\s*"),
    ("//", r"^\s*(\/\/)\s*"),
    ("*", r"^\s*[*.]\s*"),
]

FUNCTION_KEYS = [
    "\\x{}", "^\\x{}", "_\\x{}", "\\x{}{}", "^\\x{}{}", "_\\x{}{}", "{...}", "$...$", "^($...$)", "_($...$)",
    "{(...)}", "$(...)$", "[(...)]", "^{(...)}", "_{(...)}", "${(...)}$", "\\ce{(...)}", "\\bond{(...)}",
    "\\color{(...)}0", "\\frac{(...)}", "\\overset{(...)}", "\\underset{(...)}", "\\underbrace{(...)}",
    "\\color{(...)}{(...)}1", "\\color(...){(...)}2", "amount", "amount2", "formula$", "state of aggregation $",
    "(-)(9.,9)(e)(99)", "(-)(9)^(-9)",
]


def write_patterns():
    regex = ",\n".join(f"    {dump(k)}: {dump(v)}" for k, v in REGEX)
    keys = ",\n".join(f"    {dump(k)}" for k in FUNCTION_KEYS)
    return "{\n  \"regex\": {\n" + regex + "\n  },\n  \"functionKeys\": [\n" + keys + "\n  ]\n}\n"


def main():
    files = {"machines.json": write_machines(), "patterns.json": write_patterns()}
    if "--check" in sys.argv:
        # The committed files must be what this script writes.
        stale = []
        for name, text in files.items():
            with open(os.path.join(OUT, name), encoding="utf-8") as f:
                if f.read() != text:
                    stale.append(name)
        if stale:
            print("out of date, rerun the generator: " + ", ".join(stale))
            sys.exit(1)
        return
    os.makedirs(OUT, exist_ok=True)
    for name, text in files.items():
        with open(os.path.join(OUT, name), "w", encoding="utf-8") as f:
            f.write(text)
    total = 0
    for name, rules in MACHINES:
        states = expand(rules)
        n = sum(len(v) for v in states.values())
        total += n
        print(f"{name}: {len(states)} states ({' '.join(states)}), {n} transitions")
    print(f"total {total} transitions, {len(REGEX)} regex patterns, {len(FUNCTION_KEYS)} code patterns")


if __name__ == "__main__":
    main()
