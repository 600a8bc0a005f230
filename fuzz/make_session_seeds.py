#!/usr/bin/env python3
"""Writes the hand-made seed sessions of the session fuzz target into
fuzz/corpus/session/ (the input format is described at the top of
fuzz/fuzz_session.cpp). Run it again after changing a session here:

    python3 fuzz/make_session_seeds.py
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "corpus", "session")

NAME, NEW, TOO_SHORT, MISSING = 0, 1, 2, 3
STDOUT_REDIRECTED, STDIN_REDIRECTED = 4, 8
HUP, TERM, QUIT, INT = 0, 1, 2, 3


def ext(scan):
    return bytes([0, scan])


F = [None] + [ext(58 + k) for k in range(1, 11)]  # F[1] .. F[10]
ESC, TAB, ENTER, BREAK, CTRL_C = b"\x1b", b"\t", b"\r", ext(0), b"\x03"
PGUP, PGDN, SHIFT_F1 = ext(73), ext(81), ext(84)
LEFT, RIGHT, HOME, END, DEL, INS = ext(75), ext(77), ext(71), ext(79), ext(83), ext(82)
CTRL_LEFT, CTRL_RIGHT, CTRL_END, UP, ALT_F1 = ext(115), ext(116), ext(117), ext(72), ext(104)
LATER = ext(254)


def raw(ch, scan):
    return bytes([0, 251, ch, scan])


def outside(signal):
    return bytes([0, 252, signal])


def menu(title="Menu", definition="Def ", command="CMD ", end=b"\r\n"):
    lines = [title.encode()]
    for k in range(1, 21):
        lines += [(definition + str(k)).encode(), (command + str(k)).encode()]
    return b"".join(line + end for line in lines)


def session(keys, file=None, start=NAME, end_at_check=0, signal=HUP):
    file = menu() if file is None else file
    return struct.pack("<BHBH", start, end_at_check, signal, len(file)) + file + keys


def field(text, *editing):
    return text + b"".join(editing) + ENTER


SAVE = ESC + b"New Title" + ENTER

SEEDS = {
    # Every field of the function-key page in both columns, then a save.
    "function_key_page_fields": b"".join(F[k] + field(b"def%d" % k) for k in range(1, 11))
    + TAB + b"".join(F[k] + field(b"cmd /x %d" % k) for k in range(1, 11)) + SAVE,
    # The Alt page in both columns, TAB twice, back by PageUp.
    "alt_page_fields": PGDN + F[1] + field(b"alt one") + TAB + F[10] + field(b"alt cmd") + TAB
    + F[5] + field(b"five") + PGUP + PGDN + F[2] + field(b"kept") + SAVE,
    # The answer rule: quotes, a comma refused with "Redo from start", an
    # empty answer bringing the backup back, blanks only.
    "answers_and_redo_from_start": F[1] + field(b'"a, b"') + F[2] + field(b"x, y") + field(b"fixed")
    + F[3] + field(b'"quoted" tail') + field(b"   ") + F[4] + ENTER + F[5] + field(b"   ") + SAVE,
    # The line entry's editing keys inside a field, insert mode, a full line.
    "line_entry_keys": F[6] + b"hello world" + HOME + INS + b">> " + CTRL_RIGHT + DEL + END + LEFT + b"!"
    + CTRL_LEFT + CTRL_END + b"\x08\x15abc\x14" + UP + ALT_F1 + ENTER
    + TAB + F[9] + b"y" * 300 + ENTER + SAVE,
    # Keys typed later, one at a time, in a field and at the title.
    "typed_later": F[3] + LATER + b"a" + LATER + b"b" + LATER + b"c" + LATER + ENTER + LATER + ESC + LATER
    + b"T" + LATER + ENTER,
    # The help screen from both pages and both columns.
    "help_from_every_state": SHIFT_F1 + b"x" + TAB + SHIFT_F1 + ENTER + PGDN + SHIFT_F1 + b" " + TAB
    + SHIFT_F1 + ESC + F[1] + field(b"after help") + SAVE,
    # An edit, then every road that reloads the file drops it.
    "edits_dropped_by_reloads": F[1] + field(b"gone") + PGDN + F[1] + field(b"gone too") + PGUP
    + F[2] + field(b"gone again") + SHIFT_F1 + b"k" + F[3] + field(b"stays") + SAVE,
    # The closing routine: a refused title, then an empty answer keeps it.
    "closing_redo_and_empty": ESC + b"a,b" + ENTER + ENTER,
    "closing_quoted_title": TAB + F[2] + field(b"cmd") + ESC + b'"Title, with comma"' + ENTER,
    # Breaks: in a field, in the title entry, and the ending's key.
    "break_in_field": F[4] + b"typed" + CTRL_C + b"k",
    "break_in_title": ESC + b"abc" + BREAK + LATER + b" ",
    # Ended from outside while a field is typed and in a key loop.
    "hangup_in_field": F[2] + b"abc" + outside(HUP),
    "terminate_in_key_loop": PGDN + F[1] + field(b"x") + outside(TERM),
    # /NEW writes the template, which a save then replaces.
    "new_file": F[1] + field(b"first") + SAVE,
    # Page changes by the hundred: the stack must stay as it was.
    "many_page_changes": (PGDN + PGUP + SHIFT_F1 + b" " + PGDN + SHIFT_F1 + b" " + TAB + PGUP) * 20 + SAVE,
    # Keys no loop compares, and the separate cursor keys (224 with a scan code).
    "ignored_keys": b"abc\r\x03" + LEFT + ALT_F1 + ext(133) + ext(200) + raw(224, 73) + raw(224, 81) + F[1]
    + raw(224, 71) + b"z" + ENTER + SAVE,
    # The fatal report on the console, with its key, and redirected.
    "missing_file": b"k",
    "short_file_report": b"k",
    "short_file_report_redirected": b"",
    "command_line_error": b"",
}

FILES = {
    "short_file_report": menu()[:-30],
    "short_file_report_redirected": menu()[:-30],
    # Hostile lines: long ones, control bytes, a CR alone, a line feed
    # inside, a zero byte, and a last line ended by a line feed.
    "line_entry_keys": menu("T" * 200, "\x1b[2J" + "d" * 90, "c\x00\n\x07")[:-2] + b"\n",
    "answers_and_redo_from_start": menu(end=b"\r"),
    # Slot texts long enough to run on into the pages after page 0.
    "ignored_keys": menu().replace(b"CMD 10\r\n", b"C" * 3000 + b"\r\n"),
}

STARTS = {
    "new_file": NEW,
    "missing_file": MISSING,
    "command_line_error": TOO_SHORT,
    "typed_later": NAME | STDIN_REDIRECTED,
    "short_file_report": NAME,
    "short_file_report_redirected": NAME | STDOUT_REDIRECTED,
}


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, keys in SEEDS.items():
        data = session(keys, FILES.get(name), STARTS.get(name, NAME))
        with open(os.path.join(OUT, name), "wb") as out:
            out.write(data)
    # A run told to end from outside at each look of its load and its save
    # (a hangup or a termination keeps the edits, a quit or an interrupt
    # does not), and at looks of later loads.
    for at in range(1, 9):
        signal = (HUP, TERM, QUIT, INT)[at % 4]
        data = session(F[1] + field(b"x") + SAVE, end_at_check=at, signal=signal)
        with open(os.path.join(OUT, "outside_end_at_look_%d" % at), "wb") as out:
            out.write(data)
    for at in (4, 8, 12, 17):
        data = session(F[1] + field(b"x") + PGDN + F[2] + field(b"y") + PGUP + F[3] + field(b"z") + SAVE,
                       start=NEW, end_at_check=at, signal=HUP)
        with open(os.path.join(OUT, "outside_end_at_page_look_%d" % at), "wb") as out:
            out.write(data)


if __name__ == "__main__":
    main()
