"""Splits what a program wrote to the terminal into text and control sequences,
and tells where the bytes went."""

import re

_TOKEN = re.compile(
    rb"\x1b\[[\x30-\x3f]*[\x20-\x2f]*[\x40-\x7e]"   # CSI
    rb"|\x1b\][^\x07\x1b]*(?:\x07|\x1b\\)"           # OSC
    rb"|\x1b[\x20-\x2f]*[\x30-\x7e]"                 # other escapes
    rb"|[\x00-\x1f\x7f]"                             # C0 controls
    rb"|[^\x00-\x1f\x7f\x1b]+"                        # text
)

_CSI_FINAL = {
    b"H": "cursor position (CUP)", b"f": "cursor position (CUP)",
    b"A": "cursor move", b"B": "cursor move", b"C": "cursor move",
    b"D": "cursor move", b"G": "cursor move", b"d": "cursor move",
    b"E": "cursor move", b"F": "cursor move", b"`": "cursor move",
    b"m": "colour and attributes (SGR)",
    b"K": "erase (EL/ED/ECH)", b"J": "erase (EL/ED/ECH)", b"X": "erase (EL/ED/ECH)",
    b"r": "scrolling (region, IND/RI, SU/SD, IL/DL)",
    b"S": "scrolling (region, IND/RI, SU/SD, IL/DL)",
    b"T": "scrolling (region, IND/RI, SU/SD, IL/DL)",
    b"L": "scrolling (region, IND/RI, SU/SD, IL/DL)",
    b"M": "scrolling (region, IND/RI, SU/SD, IL/DL)",
    b"P": "insert/delete characters", b"@": "insert/delete characters",
    b"b": "repeat character (REP)",
}


def classify(token):
    if token.startswith(b"\x1b["):
        if token[2:3] in (b"?", b">", b"=") or token[-1:] in (b"h", b"l"):
            return "modes (DEC private, keypad, cursor)"
        return _CSI_FINAL.get(token[-1:], "other CSI")
    if token.startswith(b"\x1b]"):
        return "title (OSC)"
    if token.startswith(b"\x1b"):
        if token in (b"\x1bD", b"\x1bM", b"\x1bE"):
            return "scrolling (region, IND/RI, SU/SD, IL/DL)"
        if token[1:2] in (b"(", b")", b"*", b"+"):
            return "character set"
        if token in (b"\x1b=", b"\x1b>", b"\x1b7", b"\x1b8"):
            return "modes (DEC private, keypad, cursor)"
        return "other escape"
    if len(token) == 1 and (token[0] < 0x20 or token[0] == 0x7f):
        if token in (b"\r", b"\n", b"\b"):
            return "cursor move"
        if token in (b"\x0e", b"\x0f"):
            return "character set"
        return "other control"
    return "text"


def tokens(data):
    return _TOKEN.findall(data)


def breakdown(data):
    """{category: [bytes, count]}, the largest first."""
    result = {}
    for token in tokens(data):
        entry = result.setdefault(classify(token), [0, 0])
        entry[0] += len(token)
        entry[1] += 1 if classify(token) != "text" else len(token.decode("utf-8", "replace"))
    return dict(sorted(result.items(), key=lambda item: -item[1][0]))


def readable(data, limit=None):
    """The bytes as one line of text, escapes shown as \\e, controls as \\xNN."""
    out = []
    for token in tokens(data):
        if token.startswith(b"\x1b"):
            out.append("\\e" + token[1:].decode("latin-1"))
        elif len(token) == 1 and token[0] < 0x20:
            out.append({b"\r": "\\r", b"\n": "\\n", b"\b": "\\b"}.get(token, f"\\x{token[0]:02x}"))
        else:
            out.append(token.decode("utf-8", "replace"))
    text = "".join(out)
    if limit is not None and len(text) > limit:
        text = text[:limit] + "..."
    return text
