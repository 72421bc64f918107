// The page around the program: draws the screen the program presents, hands it
// the keys, puts a file in and takes the file the program wrote back out.
// Needs vga_font.js (QMN_FONT, QMN_CP437, QMN_DOS_LAYOUTS) and the module's
// createQmnkeys before it.
"use strict";

(() => {
  const COLUMNS = 80;
  const ROWS = 25;
  const CELL_WIDTH = 9;
  const CELL_HEIGHT = 16;
  const WIDTH = COLUMNS * CELL_WIDTH;
  const HEIGHT = ROWS * CELL_HEIGHT;
  const CELL_BYTES = COLUMNS * ROWS * 2;
  // The PC's rates: the cursor toggles every 8 vertical retraces, the blinking
  // characters every 16 (about 3.75 Hz and 1.9 Hz).
  const CURSOR_HALF_PERIOD = 1000 / 7.5;
  const BLINK_HALF_PERIOD = 2 * CURSOR_HALF_PERIOD;
  const LAYOUT_KEY = "qmnkeys.layout";
  const DEFAULT_NAME = "QMN.CFG";
  // Where a run keeps its file, in the module's own memory file system.
  const MEMORY_FOLDER = "/qmn/";
  // The program's exit unwinds as an ExitStatus thrown from the wait it
  // resumed in; the run has ended normally, not failed.
  const isExit = (value) => value && value.name === "ExitStatus";

  const PALETTE = [
    0x000000, 0x0000aa, 0x00aa00, 0x00aaaa, 0xaa0000, 0xaa00aa, 0xaa5500, 0xaaaaaa,
    0x555555, 0x5555ff, 0x55ff55, 0x55ffff, 0xff5555, 0xff55ff, 0xffff55, 0xffffff,
  ].map((rgb) => (0xff000000 | ((rgb & 0xff) << 16) | (rgb & 0xff00) | (rgb >> 16)) >>> 0);

  const LAYOUT_NAMES = {
    us: "United States", be: "Belgian", cf: "Canadian French", dk: "Danish", fr: "French",
    gr: "German", it: "Italian", la: "Latin American", nl: "Dutch", no: "Norwegian",
    po: "Portuguese", sf: "Swiss French", sg: "Swiss German", sp: "Spanish", su: "Finnish",
    sv: "Swedish", uk: "United Kingdom",
  };

  const $ = (id) => document.getElementById(id);
  const canvas = $("screen");
  const screenText = $("screen-text");
  const statusLine = $("status");
  const fileInput = $("file-input");
  const layoutChoice = $("layout-choice");
  const fullscreenButton = $("fullscreen");
  const keptKeys = $("kept-keys");

  // ---- The screen: cells drawn 1:1 into an image, shown scaled by whole
  // device pixels so every glyph pixel stays square and sharp.

  const image = new ImageData(WIDTH, HEIGHT);
  const pixels = new Uint32Array(image.data.buffer);
  const backing = document.createElement("canvas");
  backing.width = WIDTH;
  backing.height = HEIGHT;
  const backingContext = backing.getContext("2d");
  const context = canvas.getContext("2d", { alpha: false });
  let scale = 1;

  const screen = {
    cells: new Uint8Array(CELL_BYTES),
    cursor: { column: 0, row: 0, visible: false, start: 6, end: 7 },
    blinking: [],       // cells with the blink bit
    cursorOn: true,     // the cursor's phase
    charactersOn: true, // the blinking characters' phase
    live: false,        // a run is drawing: blink and cursor move
    dirty: null,        // {x0, y0, x1, y1} in pixels, not yet shown
  };

  function markDirty(x0, y0, x1, y1) {
    const d = screen.dirty;
    if (!d) {
      screen.dirty = { x0, y0, x1, y1 };
      return;
    }
    d.x0 = Math.min(d.x0, x0);
    d.y0 = Math.min(d.y0, y0);
    d.x1 = Math.max(d.x1, x1);
    d.y1 = Math.max(d.y1, y1);
  }

  // The VGA BIOS's cursor emulation: a shape set for the 8-line CGA cell is
  // stretched to the 16-line one (6/7, the underline, becomes 13/14).
  function cursorLines(start, end) {
    start &= 0x1f;
    end &= 0x1f;
    if (start < 8 && end < 8) {
      if (end === start + 1) return [end * 2 - 1, end * 2];
      return [start * 2, end * 2 + 1];
    }
    return [Math.min(start, 15), Math.min(end, 15)];
  }

  function cursorShown() {
    const c = screen.cursor;
    return screen.live && c.visible && (c.start & 0x20) === 0;
  }

  function drawCell(index) {
    const character = screen.cells[index * 2];
    const attribute = screen.cells[index * 2 + 1];
    let foreground = attribute & 0x0f;
    let background = attribute >> 4;
    // The cursor takes the cell's foreground, blinking or not.
    const cursorColour = PALETTE[foreground];
    if (attribute & 0x80) {
      background &= 7;
      if (!screen.charactersOn) foreground = background;
    }
    const fg = PALETTE[foreground];
    const bg = PALETTE[background];
    const column = index % COLUMNS;
    const row = (index / COLUMNS) | 0;
    const x = column * CELL_WIDTH;
    const y = row * CELL_HEIGHT;
    const lineGraphic = character >= 0xc0 && character <= 0xdf;
    const c = screen.cursor;
    let cursorFrom = -1;
    let cursorTo = -1;
    let cursorWraps = false;
    if (cursorShown() && screen.cursorOn && c.column === column && c.row === row) {
      [cursorFrom, cursorTo] = cursorLines(c.start, c.end);
      cursorWraps = cursorFrom > cursorTo;
    }
    for (let line = 0; line < CELL_HEIGHT; line++) {
      const bits = QMN_FONT[character * 16 + line];
      let p = (y + line) * WIDTH + x;
      const inCursor = cursorWraps
        ? line >= cursorFrom || line <= cursorTo
        : line >= cursorFrom && line <= cursorTo;
      if (inCursor) {
        for (let i = 0; i < CELL_WIDTH; i++) pixels[p++] = cursorColour;
        continue;
      }
      for (let bit = 0x80; bit; bit >>= 1) pixels[p++] = bits & bit ? fg : bg;
      pixels[p] = lineGraphic && bits & 1 ? fg : bg;
    }
    markDirty(x, y, x + CELL_WIDTH, y + CELL_HEIGHT);
  }

  function cursorIndex() {
    const c = screen.cursor;
    if (c.column < 0 || c.column >= COLUMNS || c.row < 0 || c.row >= ROWS) return -1;
    return c.row * COLUMNS + c.column;
  }

  function show() {
    // Zoom changes the ratio; should its events be missed, the next frame
    // still fits the screen to it.
    if ((window.devicePixelRatio || 1) !== fittedRatio) fitScreen();
    const d = screen.dirty;
    if (!d) return;
    screen.dirty = null;
    const w = d.x1 - d.x0;
    const h = d.y1 - d.y0;
    backingContext.putImageData(image, 0, 0, d.x0, d.y0, w, h);
    context.imageSmoothingEnabled = false;
    context.drawImage(backing, d.x0, d.y0, w, h, d.x0 * scale, d.y0 * scale, w * scale, h * scale);
  }

  function updateText() {
    const lines = [];
    for (let row = 0; row < ROWS; row++) {
      let line = "";
      for (let column = 0; column < COLUMNS; column++) {
        line += QMN_CP437[screen.cells[(row * COLUMNS + column) * 2]];
      }
      lines.push(line);
    }
    screenText.textContent = lines.join("\n");
  }

  // Draws the cells and cursor given; true when anything changed.
  function setScreen(cells, cursor) {
    const before = cursorIndex();
    const old = screen.cursor;
    const cursorChanged =
      old.column !== cursor.column || old.row !== cursor.row || old.visible !== cursor.visible ||
      old.start !== cursor.start || old.end !== cursor.end;
    let cellsChanged = false;
    const blinking = [];
    for (let i = 0; i < COLUMNS * ROWS; i++) {
      const character = cells[i * 2];
      const attribute = cells[i * 2 + 1];
      if (attribute & 0x80) blinking.push(i);
      if (screen.cells[i * 2] !== character || screen.cells[i * 2 + 1] !== attribute) {
        screen.cells[i * 2] = character;
        screen.cells[i * 2 + 1] = attribute;
        cellsChanged = true;
        drawCell(i);
      }
    }
    screen.blinking = blinking;
    if (cursorChanged) {
      screen.cursor = {
        column: cursor.column | 0, row: cursor.row | 0, visible: !!cursor.visible,
        start: cursor.start | 0, end: cursor.end | 0,
      };
      // A moved cursor starts its phase on, as the hardware's does when typing.
      screen.cursorOn = true;
      if (before >= 0) drawCell(before);
      const after = cursorIndex();
      if (after >= 0) drawCell(after);
    }
    if (cellsChanged) updateText();
    show();
    scheduleBlink();
    return cellsChanged || cursorChanged;
  }

  function redrawAll() {
    for (let i = 0; i < COLUMNS * ROWS; i++) drawCell(i);
    show();
  }

  // ---- Blink and cursor: one timer, running only while something blinks
  // and the page is seen.

  let blinkTimer = null;

  function needsTimer() {
    return screen.live && !document.hidden && (cursorShown() || screen.blinking.length > 0);
  }

  function scheduleBlink() {
    if (!needsTimer()) {
      if (blinkTimer !== null) clearTimeout(blinkTimer);
      blinkTimer = null;
      return;
    }
    if (blinkTimer !== null) return;
    const now = performance.now();
    const next = (Math.floor(now / CURSOR_HALF_PERIOD) + 1) * CURSOR_HALF_PERIOD;
    blinkTimer = setTimeout(blinkTick, Math.max(1, next - now));
  }

  function blinkTick() {
    blinkTimer = null;
    const now = performance.now() + 1;
    const cursorOn = Math.floor(now / CURSOR_HALF_PERIOD) % 2 === 0;
    const charactersOn = Math.floor(now / BLINK_HALF_PERIOD) % 2 === 0;
    if (charactersOn !== screen.charactersOn) {
      screen.charactersOn = charactersOn;
      for (const i of screen.blinking) drawCell(i);
    }
    if (cursorOn !== screen.cursorOn) {
      screen.cursorOn = cursorOn;
      const i = cursorIndex();
      if (cursorShown() && i >= 0) drawCell(i);
    }
    show();
    scheduleBlink();
  }

  // Stops blinking with the characters shown and the cursor gone: the run is
  // over, nothing on the screen lives any more.
  function freezeScreen() {
    screen.live = false;
    screen.charactersOn = true;
    redrawAll();
    scheduleBlink();
  }

  document.addEventListener("visibilitychange", scheduleBlink);

  // ---- Size: the largest whole number of device pixels per screen pixel
  // that fits.

  let resolutionQuery = null;
  let fittedRatio = 0;

  function fitScreen() {
    const ratio = window.devicePixelRatio || 1;
    fittedRatio = ratio;
    const full = document.fullscreenElement === canvas.parentElement;
    // Outside full screen the controls keep their room below the screen.
    const availableWidth = full ? window.innerWidth : document.documentElement.clientWidth - 32;
    const availableHeight = full ? window.innerHeight : window.innerHeight - 200;
    const fit = Math.floor(Math.min((availableWidth * ratio) / WIDTH, (availableHeight * ratio) / HEIGHT));
    const newScale = Math.max(1, fit);
    if (newScale !== scale || canvas.width !== WIDTH * newScale) {
      scale = newScale;
      canvas.width = WIDTH * scale;
      canvas.height = HEIGHT * scale;
    }
    canvas.style.width = (WIDTH * scale) / ratio + "px";
    canvas.style.height = (HEIGHT * scale) / ratio + "px";
    context.imageSmoothingEnabled = false;
    context.drawImage(backing, 0, 0, WIDTH, HEIGHT, 0, 0, WIDTH * scale, HEIGHT * scale);
    if (resolutionQuery) resolutionQuery.removeEventListener("change", fitScreen);
    resolutionQuery = window.matchMedia(`(resolution: ${ratio}dppx)`);
    resolutionQuery.addEventListener("change", fitScreen);
  }

  window.addEventListener("resize", fitScreen);

  // ---- Sound: the speaker as a square wave; the audio is suspended while
  // silent so it costs nothing.

  let audio = null;
  let tone = null;

  function audioContext() {
    if (!audio) {
      const Context = window.AudioContext || window.webkitAudioContext;
      if (!Context) return null;
      audio = new Context();
    }
    if (audio.state === "suspended") audio.resume().catch(() => {});
    return audio;
  }

  function startTone(hertz, seconds) {
    stopTone();
    const a = audioContext();
    if (!a || !(hertz > 0)) return;
    const oscillator = a.createOscillator();
    const gain = a.createGain();
    oscillator.type = "square";
    oscillator.frequency.value = hertz;
    gain.gain.value = 0.05;
    oscillator.connect(gain).connect(a.destination);
    oscillator.start();
    if (seconds) oscillator.stop(a.currentTime + seconds);
    oscillator.onended = () => {
      oscillator.disconnect();
      if (tone === oscillator) {
        tone = null;
        a.suspend().catch(() => {});
      }
    };
    tone = oscillator;
  }

  function stopTone() {
    if (tone) {
      try {
        tone.stop();
      } catch (_) {
        // already stopped
      }
    }
  }

  // ---- Layout.

  function storedChoice() {
    try {
      return localStorage.getItem(LAYOUT_KEY) || "auto";
    } catch (_) {
      return "auto";
    }
  }

  for (const code of ["auto", ...QMN_DOS_LAYOUTS]) {
    const option = document.createElement("option");
    option.value = code;
    option.textContent =
      code === "auto" ? "auto (from the browser's layout)" : `${code}: ${LAYOUT_NAMES[code] || code}`;
    layoutChoice.append(option);
  }
  {
    const choice = storedChoice();
    layoutChoice.value = choice === "auto" || QMN_DOS_LAYOUTS.includes(choice) ? choice : "auto";
  }
  layoutChoice.addEventListener("change", () => {
    try {
      localStorage.setItem(LAYOUT_KEY, layoutChoice.value);
    } catch (_) {
      // private mode: the choice lasts as long as the page
    }
    if (run && run.state === "running") {
      setStatus("The layout applies to the next file opened.");
      // The keys belong to the program again.
      canvas.focus({ preventScroll: true });
    }
  });

  async function layoutMapLines() {
    if (!navigator.keyboard || !navigator.keyboard.getLayoutMap) return null;
    try {
      const map = await navigator.keyboard.getLayoutMap();
      const lines = [];
      map.forEach((character, code) => lines.push(`${code}=${character}`));
      return lines.length ? lines.join("\n") : null;
    } catch (_) {
      return null;
    }
  }

  let currentLayout = { code: "us", source: "default" };
  {
    const choice = layoutChoice.value;
    if (choice !== "auto") currentLayout = { code: choice, source: "choice" };
  }

  // ---- Runs: one module instance each.

  let run = null;
  let generation = 0;

  const qmnkeys = {
    state: "idle",
    exitStatus: null,
    frames: 0,
    saved: null,
    stdout: "",
    ready: null,
    start,
    openHandle,
    cells: () => screen.cells.slice(),
    cursor: () => ({ ...screen.cursor }),
    screenText: () => screenText.textContent,
    layout: () => ({ ...currentLayout }),
  };
  window.qmnkeys = qmnkeys;

  function setStatus(message) {
    run && (run.message = message);
    // The program names the file by its place in the page's memory; the user
    // knows it by its name alone.
    const output = qmnkeys.stdout.trim().replaceAll(MEMORY_FOLDER, "");
    statusLine.textContent = [message, output].filter(Boolean).join("\n");
  }

  function output(text) {
    qmnkeys.stdout += text + "\n";
    setStatus(run ? run.message : "");
  }

  // A file name as MEMFS and a download can take it: the last part of the
  // path, never empty or a folder's name.
  function safeName(name) {
    const base = String(name || "").split(/[\\/]/).pop().replace(/[\u0000-\u001f]/g, "");
    return base && base !== "." && base !== ".." ? base : DEFAULT_NAME;
  }

  function end(r) {
    if (!r || r.state !== "running") return;
    r.state = "ended";
    r.ended();
    stopTone();
    // Its waits never resolve: the abandoned instance stays suspended and is
    // collected with its memory.
    r.queue.length = 0;
    r.waiters.length = 0;
  }

  function pushEvent(event) {
    if (!run || run.state !== "running") return;
    if (event.type === "key" && !event.release) run.touched = true;
    run.queue.push(event);
    const waiters = run.waiters.splice(0);
    for (const resolve of waiters) resolve();
  }

  function makeHost(r) {
    const current = () => run === r && r.state === "running";
    return {
      present(cells, cursor) {
        if (!current()) return;
        // A run's first frame counts even when it looks like the last one.
        const changed = setScreen(cells, cursor) || r.fresh;
        r.fresh = false;
        if (changed) qmnkeys.frames++;
        if (r.firstFrame) {
          const resolve = r.firstFrame;
          r.firstFrame = null;
          resolve();
        }
        if (changed) window.dispatchEvent(new CustomEvent("qmn-frame"));
      },
      takeEvent() {
        if (!current()) return null;
        return r.queue.length ? r.queue.shift() : null;
      },
      waitEvent() {
        if (!current()) return new Promise(() => {});
        if (r.queue.length) return Promise.resolve();
        return new Promise((resolve) => r.waiters.push(resolve));
      },
      toneOn(hertz) {
        if (current()) startTone(hertz, 0);
      },
      toneOff() {
        stopTone();
      },
      bell() {
        if (current()) startTone(800, 0.15);
      },
      keyboardLocked,
      exit(status) {
        if (run !== r) return;
        r.exitStatus = status;
        // The runtime's own exit follows; this is only the fallback.
        setTimeout(() => finish(r, status), 0);
      },
    };
  }

  async function start(options = {}) {
    await qmnkeys.ready;
    const name = safeName(options.name);
    const bytes = options.bytes ? new Uint8Array(options.bytes) : null;
    const handle = options.handle || null;
    if (run) end(run);
    const r = {
      id: ++generation,
      name,
      bytes,
      handle,
      state: "running",
      queue: [],
      waiters: [],
      firstFrame: null,
      message: "",
      before: null,
      module: null,
      exitStatus: null,
      finished: false,
      fresh: true,
      ended: null,
    };
    const ended = new Promise((resolve) => (r.ended = resolve));
    run = r;
    qmnkeys.state = "running";
    qmnkeys.exitStatus = null;
    qmnkeys.frames = 0;
    qmnkeys.saved = null;
    qmnkeys.stdout = "";
    screen.live = true;
    document.title = `${name} - qmnkeys`;
    setStatus(bytes ? `Editing ${name}.` : `A new ${name} from the factory settings.`);
    const firstFrame = new Promise((resolve) => (r.firstFrame = resolve));
    canvas.focus({ preventScroll: true });

    const path = MEMORY_FOLDER + name;
    const module = {
      qmnHost: makeHost(r),
      noInitialRun: true,
      print: (text) => run === r && output(text),
      printErr: (text) => run === r && output(text),
      preRun: [
        (m) => {
          const fs = m.FS || module.FS;
          fs.mkdir(MEMORY_FOLDER.slice(0, -1));
          if (bytes) {
            fs.writeFile(path, bytes);
            r.before = fs.stat(path).mtime.getTime();
          }
        },
      ],
      onExit: (status) => finish(r, status),
      onAbort: (what) => {
        if (run !== r) return;
        output(`The program stopped: ${what}`);
        finish(r, null, true);
      },
    };
    r.module = module;
    let instance;
    try {
      instance = await createQmnkeys(module);
    } catch (error) {
      if (run === r) {
        output(`The program could not start: ${error && error.message ? error.message : error}`);
        finish(r, null, true);
      }
      throw error;
    }
    if (run !== r) return undefined;
    const layout = await chooseLayout(options.layout, instance);
    if (run !== r) return undefined;
    currentLayout = layout;
    try {
      // A tool built into the same page (the key logger) takes its own arguments.
      const args = Array.isArray(options.arguments)
        ? options.arguments.map(String)
        : ["--layout", layout.code, path];
      instance.callMain(args);
    } catch (error) {
      // The program's exit arrives as an exception when it ends before its
      // first wait; onExit has seen it already.
      if (!isExit(error) && typeof error !== "number" && run === r && !r.finished) {
        output(`The program stopped: ${error && error.message ? error.message : error}`);
        finish(r, null, true);
      }
    }
    // A run that ends before its first frame (it could not start) resolves too.
    await Promise.race([firstFrame, ended]);
    return undefined;
  }

  async function chooseLayout(asked, instance) {
    if (asked) return { code: String(asked), source: "choice" };
    const choice = layoutChoice.value;
    if (choice !== "auto") return { code: choice, source: "choice" };
    const lines = await layoutMapLines();
    if (lines && instance.ccall) {
      try {
        const code = instance.ccall("qmn_layout_for_map", "string", ["string"], [lines]);
        if (code) return { code, source: "layout map" };
      } catch (_) {
        // an older build without the lookup: the default
      }
    }
    return { code: "us", source: "default" };
  }

  async function openHandle(handle) {
    const file = await handle.getFile();
    const bytes = new Uint8Array(await file.arrayBuffer());
    return start({ name: handle.name, bytes, handle });
  }

  // What the program left in /qmn: the file's bytes when it wrote them, else null.
  function writtenFile(r) {
    const fs = r.module && r.module.FS;
    if (!fs) return null;
    const path = MEMORY_FOLDER + r.name;
    let stat;
    try {
      stat = fs.stat(path);
    } catch (_) {
      return null;
    }
    const after = fs.readFile(path);
    if (r.bytes === null) return after;
    const same = after.length === r.bytes.length && after.every((b, i) => b === r.bytes[i]);
    if (!same || stat.mtime.getTime() !== r.before) return after;
    return null;
  }

  // A run that failed saves nothing: what it left in /qmn may be half written.
  async function finish(r, status, failed = false) {
    if (r.finished) return;
    r.finished = true;
    const wasCurrent = run === r;
    end(r);
    if (!wasCurrent) return;
    const written = failed ? null : writtenFile(r);
    qmnkeys.state = "ended";
    qmnkeys.exitStatus = status === undefined ? null : status;
    freezeScreen();
    if (!written) {
      setStatus(failed ? "Keys not saved." : "Keys not saved; the file was not changed.");
    } else {
      const how = await save(r, written);
      if (run !== r) return;
      qmnkeys.saved = { name: r.name, bytes: written, how };
      setStatus(`Keys saved in ${r.name} (${how === "in place" ? "in place" : "downloaded"}).`);
      window.dispatchEvent(new CustomEvent("qmn-saved", { detail: qmnkeys.saved }));
    }
    window.dispatchEvent(new CustomEvent("qmn-exit", { detail: { status: qmnkeys.exitStatus } }));
  }

  async function save(r, bytes) {
    if (r.handle && r.handle.createWritable) {
      try {
        let permission = "granted";
        if (r.handle.queryPermission) {
          permission = await r.handle.queryPermission({ mode: "readwrite" });
          if (permission === "prompt" && r.handle.requestPermission) {
            permission = await r.handle.requestPermission({ mode: "readwrite" });
          }
        }
        if (permission === "granted") {
          const writable = await r.handle.createWritable();
          await writable.write(bytes);
          await writable.close();
          return "in place";
        }
      } catch (error) {
        output(`Could not write ${r.name} in place (${error.message || error}); downloading it.`);
      }
    }
    download(r.name, bytes);
    return "download";
  }

  function download(name, bytes) {
    const url = URL.createObjectURL(new Blob([bytes], { type: "application/octet-stream" }));
    const link = document.createElement("a");
    link.href = url;
    link.download = name;
    link.style.display = "none";
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 30000);
  }

  // ---- Keys: every key goes to the run, but in the page's own fields.

  function inFormField(target) {
    if (!(target instanceof Element)) return false;
    return (
      target.closest("input, select, textarea, [contenteditable]:not([contenteditable='false'])") !== null
    );
  }

  function keyEvent(event) {
    if (!run || run.state !== "running" || inFormField(event.target)) return;
    event.preventDefault();
    event.stopPropagation();
    const state = (name) => (event.getModifierState ? event.getModifierState(name) : false);
    pushEvent({
      type: "key",
      code: event.code || "",
      key: event.key || "",
      modifiers:
        (event.shiftKey ? 1 : 0) | (event.ctrlKey ? 2 : 0) | (event.altKey ? 4 : 0) |
        (event.metaKey ? 8 : 0) | (state("AltGraph") ? 16 : 0),
      locks: (state("CapsLock") ? 1 : 0) | (state("NumLock") ? 2 : 0) | (state("ScrollLock") ? 4 : 0),
      release: event.type === "keyup",
      repeat: !!event.repeat,
    });
  }

  // A run that ended normally is no page error.
  window.addEventListener("unhandledrejection", (event) => isExit(event.reason) && event.preventDefault());
  window.addEventListener("error", (event) => isExit(event.error) && event.preventDefault());

  document.addEventListener("keydown", keyEvent, true);
  document.addEventListener("keyup", keyEvent, true);
  window.addEventListener("blur", () => pushEvent({ type: "blur" }));
  window.addEventListener("beforeunload", (event) => {
    if (run && run.state === "running") {
      event.preventDefault();
      event.returnValue = "";
    }
  });

  // ---- Full screen with the keyboard locked: the browser then hands its tab
  // keys to the page.

  let keyboardLockHeld = false;

  function keyboardLocked() {
    return keyboardLockHeld && document.fullscreenElement !== null;
  }

  const canLock = !!(navigator.keyboard && navigator.keyboard.lock);
  // The shortcuts Chromium never lets a page have outside a keyboard lock (as
  // browser_keeps() in ui/console/browser_keys.cpp knows them).
  const keptOutside = "Ctrl+W, Ctrl+T, Ctrl+N (with Shift too), Ctrl+Tab and Ctrl+Shift+Tab";

  function describeKeptKeys() {
    if (keyboardLocked()) {
      keptKeys.textContent = "Full screen: every key reaches the program; hold Esc to leave.";
    } else if (canLock) {
      keptKeys.textContent = `Outside full screen the browser keeps ${keptOutside}.`;
    } else {
      keptKeys.textContent = `This browser keeps ${keptOutside}, in full screen too.`;
    }
  }

  fullscreenButton.addEventListener("click", async () => {
    const box = canvas.parentElement;
    try {
      if (!document.fullscreenElement) await box.requestFullscreen({ navigationUI: "hide" });
      if (canLock) {
        await navigator.keyboard.lock();
        keyboardLockHeld = true;
      }
    } catch (error) {
      setStatus(`Full screen: ${error.message || error}`);
    }
    describeKeptKeys();
    canvas.focus({ preventScroll: true });
  });

  document.addEventListener("fullscreenchange", () => {
    if (!document.fullscreenElement) {
      if (keyboardLockHeld && navigator.keyboard && navigator.keyboard.unlock) navigator.keyboard.unlock();
      keyboardLockHeld = false;
    }
    describeKeptKeys();
    fitScreen();
  });

  // ---- The file: chosen, dropped, picked or new.

  // The page's own ways to start ask before they drop keys the user has
  // defined and not saved yet.
  function mayReplaceRun() {
    if (!run || run.state !== "running" || !run.touched) return true;
    return window.confirm(`Leave ${run.name} without saving the keys defined so far?`);
  }

  const reportFailure = (error) => {
    if (error && error.name === "AbortError") return;
    setStatus(`Could not open the file: ${error && error.message ? error.message : error}`);
  };

  fileInput.addEventListener("change", async () => {
    const file = fileInput.files && fileInput.files[0];
    fileInput.value = "";
    if (!file || !mayReplaceRun()) return;
    try {
      await start({ name: file.name, bytes: new Uint8Array(await file.arrayBuffer()) });
    } catch (error) {
      reportFailure(error);
    }
  });

  $("open-file").addEventListener("click", async () => {
    if (!window.showOpenFilePicker) {
      fileInput.click();
      return;
    }
    if (!mayReplaceRun()) return;
    try {
      const [handle] = await window.showOpenFilePicker({ multiple: false });
      if (handle.requestPermission) {
        // Asked now, while the click still counts, so the save can go in place.
        await handle.requestPermission({ mode: "readwrite" }).catch(() => "denied");
      }
      await openHandle(handle);
    } catch (error) {
      reportFailure(error);
    }
  });

  $("new-file").addEventListener("click", () => {
    if (mayReplaceRun()) start({ name: DEFAULT_NAME, bytes: null }).catch(reportFailure);
  });

  document.addEventListener("dragover", (event) => {
    if (event.dataTransfer && [...event.dataTransfer.types].includes("Files")) {
      event.preventDefault();
      event.dataTransfer.dropEffect = "copy";
      document.body.classList.add("dropping");
    }
  });
  document.addEventListener("dragleave", (event) => {
    if (event.relatedTarget === null) document.body.classList.remove("dropping");
  });
  document.addEventListener("drop", (event) => {
    document.body.classList.remove("dropping");
    if (!event.dataTransfer) return;
    event.preventDefault();
    // Both asked for at once: the items are gone once the event returns.
    const item = [...event.dataTransfer.items].find((i) => i.kind === "file");
    if (!item || !mayReplaceRun()) return;
    const handlePromise = item.getAsFileSystemHandle ? item.getAsFileSystemHandle() : null;
    const file = item.getAsFile();
    (async () => {
      const handle = handlePromise ? await handlePromise.catch(() => null) : null;
      if (handle && handle.kind === "file") return openHandle(handle);
      if (handle && handle.kind === "directory") throw new Error("that is a folder; drop the QMN.CFG in it");
      if (!file) return undefined;
      return start({ name: file.name, bytes: new Uint8Array(await file.arrayBuffer()) });
    })().catch(reportFailure);
  });

  // ---- Before the first run: a screen that says what to do.

  function welcome() {
    const cells = new Uint8Array(CELL_BYTES);
    for (let i = 0; i < COLUMNS * ROWS; i++) {
      cells[i * 2] = 0x20;
      cells[i * 2 + 1] = 0x07;
    }
    const put = (row, text, attribute) => {
      const column = Math.floor((COLUMNS - text.length) / 2);
      for (let i = 0; i < text.length; i++) {
        const at = (row * COLUMNS + column + i) * 2;
        cells[at] = QMN_CP437.indexOf(text[i]);
        cells[at + 1] = attribute;
      }
    };
    put(10, " qmnkeys ", 0x70);
    put(12, "Open a QMN.CFG, drop one on the page,", 0x07);
    put(13, "or start a new file from the factory settings.", 0x07);
    setScreen(cells, { column: 0, row: 0, visible: false, start: 0x20, end: 0 });
  }

  fitScreen();
  describeKeptKeys();
  welcome();

  qmnkeys.ready =
    typeof createQmnkeys === "function"
      ? Promise.resolve()
      : Promise.reject(new Error("the program is not in this page"));
  qmnkeys.ready.catch((error) => setStatus(`The page cannot run: ${error.message}`));
})();
