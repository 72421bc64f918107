#!/usr/bin/env python3
"""qmnkeys on a Linux virtual console in a QEMU machine (TCG, VGA text mode,
a PS/2 keyboard typed with the monitor's sendkey): each keystroke defines
command 1, the word is read back from QMN.CFG bytes 77-78.

  ./run.py IMAGE_DIR keys [N]   the keystroke set (every Nth one with N)
  ./run.py IMAGE_DIR kill       keyview's protocol, console switching, then kill -9
                                and other signals in raw mode: the console takes
                                typed text again
  ./run.py IMAGE_DIR german     a German console keymap, the DOS German words

QMNKEYS_NO_RAW_KEYS=1 in this script's environment is passed to qmnkeys (the
console's characters, for the figure before key codes); KEYMAP=us loads that
console keymap first. Exit status 0 when every keystroke was exact.
"""
import os
import sys
import time

import keyset
import vmrig

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "..", "data")
LOGS = os.environ.get("QMN_VT_LOGS", os.path.join(os.environ.get("TMPDIR", "/tmp"), "qmn-vt-logs"))

# Command 1 starts as 00A0h and commands 2-26 as 00A1h-00B9h: words no key of
# the set gives, so no keystroke is ever a duplicate.
SEED = "\\n".join(["1 00A0"] + ["%d %04X" % (i, 0xA0 + i - 1) for i in range(2, 27)])
ENV = " ".join("%s=%s" % (name, os.environ[name])
               for name in ("QMNKEYS_NO_RAW_KEYS", "QMNKEYS_LAYOUT") if os.environ.get(name))
LAUNCH = ("rm -f /tmp/rc; cp /tmp/seed.cfg /w/QMN.CFG; "
          "(setsid sh -c 'exec </dev/tty1 >/dev/tty1 2>/tmp/err; cd /w; " + ENV +
          " %s; echo $? >/tmp/rc' &)")
KEYMAP = os.environ.get("KEYMAP")
YES_KEY = "y"  # the key that types Y: on a German layout, "z"

def row(rows, n):
    return rows[n - 1]


def has(text):
    return lambda rows: any(text in r for r in rows)


def wait_rc(vm, timeout=10):
    end = time.time() + timeout
    while time.time() < end:
        rc, out = vm.sh("cat /tmp/rc 2>/dev/null")
        if out.strip():
            return int(out.strip())
        time.sleep(0.05)
    raise TimeoutError("program did not end")


def active_vt(vm):
    return vm.sh("cat /sys/class/tty/tty0/active")[1].strip()


def stored_word(vm):
    rc, out = vm.sh("od -An -tx1 -j77 -N2 /w/QMN.CFG")
    lo, hi = out.split()
    return int(hi + lo, 16)


def measure_one(vm, k):
    """Defines command 1 with keystroke k; returns (outcome, word, note)."""
    if k.numlock == "on":
        # Before the program starts: once it has asked for the application
        # keypad, the console's NumLock key sends ESC O P (F1) and leaves the
        # NumLock state alone.
        vm.key("num_lock")
        time.sleep(0.2)
        state = vm.sh("vtstate /dev/tty1")[1]
        if "NumLock on" not in state:
            raise TimeoutError("NumLock did not come on: " + state.strip())
    vm.sh("chvt 1; " + LAUNCH % "qmnkeys /w")
    vm.wait_screen(has("Press any key to continue"))
    vm.key("spc")
    vm.wait_screen(has("Select the type of keyboard"))
    vm.key("e")
    vm.wait_screen(has("Using enhanced"))
    vm.key("ret")
    vm.wait_screen(lambda r: row(r, 22).startswith("Use "))
    vm.key("ret")
    vm.wait_screen(has("Press desired key"))
    vm.key(k.send, pause=0.1)
    # A keystroke that gives nothing leaves the capture as it was; anything
    # else changes the screen.  Allow the slow (TCG) guest a second to answer.
    end = time.time() + 1.2
    while True:
        rows = vm.screen()
        if ("Press desired key" not in row(rows, 22) or "pre-defined" in row(rows, 25)
                or any("Abort Program" in r for r in rows) or time.time() > end):
            break
        time.sleep(0.05)
    time.sleep(0.15)  # the rest of a keystroke that gives more than one key
    rows = vm.screen()
    vt = active_vt(vm)
    note = row(rows, 25).strip()
    if vt != "tty1":  # the console's own keys: Alt+Fn, Alt+Left/Right switch VTs
        vm.sh("chvt 1")
        time.sleep(0.2)
        rows = vm.screen()
        note = ("the console switched to %s; " % vt) + row(rows, 25).strip()
    if any("Abort Program" in r for r in rows):
        vm.key("n")
        time.sleep(0.2)
        rows = vm.screen()
        outcome, word = "break-box", 0x0000
        if "Press desired key" in row(rows, 22):
            vm.key("esc")
        vm.wait_screen(lambda r: row(r, 22).startswith("Use "))
        vm.key("esc")
        wait_rc(vm)
        return outcome, word, "the Ctrl-Break box came (word 0000h)"
    if "Press desired key" in row(rows, 22):
        outcome = "reserved" if "pre-defined key" in note else "nothing"
        vm.key("esc")
        vm.wait_screen(lambda r: row(r, 22).startswith("Use "))
        vm.key("esc")
        wait_rc(vm)
        return outcome, None, note
    # The capture ended: save with F1, Y and read the word back.
    vm.key("f1")
    rows = vm.wait_screen(lambda r: "Do you wish to save" in row(r, 22) or "Conflicting" in row(r, 25))
    if "Conflicting" in row(rows, 25):
        vm.key("esc")
        wait_rc(vm)
        return "duplicate", None, note
    vm.key(YES_KEY)
    wait_rc(vm)
    word = stored_word(vm)
    if word == 0x00A0:
        return "unchanged", None, note
    return "stored", word, note


def measure(vm, k):
    try:
        return measure_one(vm, k)
    finally:
        if k.numlock == "on":
            vm.key("num_lock")  # the program has ended


def boot(image_dir):
    os.makedirs(LOGS, exist_ok=True)
    vm = vmrig.VM(image_dir, os.path.join(LOGS, "qemu.log"))
    vm.sh("printf '%s\\n' > /tmp/seed.txt && qmnkeys --import /tmp/seed.txt /tmp/seed.cfg" % SEED)
    if KEYMAP:
        vm.sh("loadkeys /usr/share/keymaps/%s.map" % KEYMAP)
    return vm


def measure_or_boot_again(vm, image_dir, k):
    """The machine, perhaps booted again after a timeout, and k's outcome."""
    try:
        return vm, measure(vm, k)
    except TimeoutError as e:
        vm.close()
        return boot(image_dir), ("timeout", None, str(e).splitlines()[0])


def run_keys(image_dir, every):
    truth = keyset.load_truth(os.path.join(DATA, "bios_keys.tsv"))
    keys = keyset.keystrokes()[::every]
    vm = boot(image_dir)
    exact = 0
    start = time.time()
    for k in keys:
        want = keyset.expected(truth, k)
        vm, (outcome, word, note) = measure_or_boot_again(vm, image_dir, k)
        ok = keyset.verdict(want, outcome, word, note)
        exact += ok
        print("%-28s want %-16s got %-5s %-9s %s" % (
            k.label, keyset.show(want), "-" if word is None else "%04X" % word, outcome,
            "" if ok else "LOST " + note), flush=True)
    vm.close()
    print("exact %d / %d in %.0f s" % (exact, len(keys), time.time() - start))
    return exact == len(keys)


def console_mode(vm):
    return vm.sh("vtstate /dev/tty1")[1].strip()


def typed_on_console(vm, text_keys, expect):
    """A shell reading a line on tty1 gets what is typed there."""
    vm.sh("rm -f /tmp/typed; (setsid sh -c 'exec </dev/tty1 >/dev/tty1 2>&1; "
          "stty sane; read line; echo \"$line\" >/tmp/typed' &)")
    time.sleep(0.3)
    for key in text_keys:
        vm.key(key)
    end = time.time() + 3
    while time.time() < end:
        got = vm.sh("cat /tmp/typed 2>/dev/null")[1].strip()
        if got:
            return got == expect, got
        time.sleep(0.05)
    return False, "(nothing)"


def run_kill(image_dir):
    vm = boot(image_dir)
    ok = True
    before = console_mode(vm)
    # keyview names the protocol, and the variable turns the key codes off.
    for env, protocol in (("", "Linux console key codes"), ("QMNKEYS_NO_RAW_KEYS=1 ", "legacy")):
        vm.sh("chvt 1; " + LAUNCH % (env + "qmnkeys-keyview"))
        top = vm.wait_screen(has("qmnkeys-keyview"))[0].strip()
        vm.sh("kill -TERM $(pidof qmnkeys-keyview)")
        wait_rc(vm)
        vm.sh("printf '\\033[H\\033[2J' >/dev/tty1")  # the next one's screen, not this one's
        print("keyview %s: %s" % (env or "as it is", top))
        ok &= protocol in top
    vm.sh("chvt 1; " + LAUNCH % "qmnkeys /w")
    vm.wait_screen(has("Press any key to continue"))
    during = console_mode(vm)
    raw = "mediumraw" in during.lower() or "keycode" in during.lower()
    print("before: %s\nduring: %s" % (before, during))
    ok &= raw
    guard = vm.sh("pidof qmnkeys-guard")[1].strip()
    print("guard process: %s" % (guard or "none"))
    ok &= bool(guard)
    # pidof names the guard too (its argv is the program's).
    program = [p for p in vm.sh("pidof qmnkeys")[1].split() if p not in guard.split()]
    print("program process: %s" % " ".join(program))
    # Alt+F2 is a key of the program's; Ctrl+Alt+F2 switches consoles, and
    # the kernel's own Ctrl+Alt+F1 on tty2 brings tty1 back.
    vm.key("alt-f2")
    time.sleep(0.3)
    after_alt = active_vt(vm)
    vm.key("ctrl-alt-f2")
    time.sleep(0.3)
    after_ctrl_alt = active_vt(vm)
    vm.key("ctrl-alt-f1")
    time.sleep(0.3)
    back = active_vt(vm)
    switching = (after_alt, after_ctrl_alt, back) == ("tty1", "tty2", "tty1")
    print("Alt+F2: %s; Ctrl+Alt+F2: %s; Ctrl+Alt+F1 there: %s%s" % (
        after_alt, after_ctrl_alt, back, "" if switching else "  FAILED"))
    ok &= switching
    killed = time.time()
    vm.sh("kill -9 %s" % " ".join(program))
    restored = None
    while time.time() - killed < 5:
        mode = console_mode(vm)
        if mode == before:
            restored = time.time() - killed
            break
        time.sleep(0.02)
    print("after kill -9: %s" % console_mode(vm))
    if restored is None:
        print("the mode did not come back within 5 s")
        ok = False
    else:
        print("mode back %.2f s after kill -9 (the check's own round trip included)" % restored)
    typed_ok, got = typed_on_console(vm, ["a", "b", "c", "ret"], "abc")
    print("typed abc on tty1, a shell read %r" % got)
    ok &= typed_ok
    # The signals a handler sees: the program gives the mode back itself, and
    # the guard ends with it.
    for signal in ("TERM", "HUP", "SEGV"):
        vm.sh("chvt 1; " + LAUNCH % "qmnkeys /w")
        vm.wait_screen(has("Press any key to continue"))
        guard = vm.sh("pidof qmnkeys-guard")[1].strip()
        program = [p for p in vm.sh("pidof qmnkeys")[1].split() if p not in guard.split()]
        vm.sh("kill -%s %s" % (signal, " ".join(program)))
        wait_rc(vm)
        time.sleep(0.2)
        mode = console_mode(vm)
        left = vm.sh("pidof qmnkeys-guard")[1].strip()
        fine = mode == before and not left
        print("SIG%s: %s, guard %s%s" % (signal, mode, "gone" if not left else "still there",
                                       "" if fine else "  FAILED"))
        ok &= fine
    vm.close()
    print("kill -9 recovery: %s" % ("ok" if ok else "FAILED"))
    return ok


def run_german(image_dir):
    """loadkeys of ckbcomp de, QMNKEYS_LAYOUT=de: the character keys of
    dos_layout_de.tsv against the word DOS gives under its German layout."""
    global LAUNCH, KEYMAP, YES_KEY
    KEYMAP = "de"
    YES_KEY = "z"
    LAUNCH = LAUNCH.replace("cd /w;", "cd /w; QMNKEYS_LAYOUT=de")
    # The keys as sendkey names them, at the German position: label -> (send, word).
    cases = [("z", "y", "2C7A"), ("y", "z", "1579"), ("Y", "shift-z", "1559"),
             ("ö", "semicolon", "2794"), ("ä", "apostrophe", "2884"),
             ("ü", "bracket_left", "1A81"), ("ß", "minus", "0CE1"),
             ("#", "backslash", "2B23"), ("<", "less", "563C"), (">", "shift-less", "563E"),
             ("@", "alt_r-q", "1040"), ("|", "alt_r-less", "567C"), ("§", "shift-3", "0415"),
             ("Alt+ö", "alt-semicolon", "2700"), ("-", "slash", "352D")]
    vm = boot(image_dir)
    exact = 0
    for label, send, want in cases:
        k = keyset.Keystroke(send, label, "none")
        vm, (outcome, word, note) = measure_or_boot_again(vm, image_dir, k)
        want_word = keyset.upper_case_key(keyset.normalise_key(int(want, 16)))
        ok = outcome == "stored" and word == want_word
        exact += ok
        print("%-6s %-14s want %04X got %-5s %s" % (label, send, want_word,
              "-" if word is None else "%04X" % word, "" if ok else "LOST " + outcome + " " + note),
              flush=True)
    vm.close()
    print("German: exact %d / %d" % (exact, len(cases)))
    return exact == len(cases)


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    image_dir, what = sys.argv[1], sys.argv[2]
    if what == "keys":
        ok = run_keys(image_dir, int(sys.argv[3]) if len(sys.argv) > 3 else 1)
    elif what == "kill":
        ok = run_kill(image_dir)
    elif what == "german":
        ok = run_german(image_dir)
    else:
        print(__doc__)
        return 2
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
