// The diskpack page: the chosen files are looked at by size, read, and
// put into the WebAssembly module's own file system as the set's folder
// would hold them; diskpack's read side (diskpack-core.js and its module)
// checks, describes and unpacks them there, and this script shows what it
// says.  Nothing leaves the page.

const TEXTS = {
  en: {
    title: "diskpack: open a distribution set",
    intro: "Choose or drop the set's files: file 1 (the program) and its companion .DAT files, in any order; with them a diskette image, to check it against the set. They are read here, in this page; nothing is sent anywhere.",
    choose: "The set's files",
    drop: "…or drop them anywhere on this page.",
    limits: "A web page cannot reach a diskette drive: to write the image to a diskette, use diskregen or diskpack run on a computer with the drive.",
    loading: "Loading…",
    ready: "Ready. Choose the set's files.",
    reading: "Reading the set…",
    failedLoad: "The page could not start: ",
    failedRead: "The page failed while it read the files: ",
    done: "Done.",
    stateOk: "The set is sound.",
    stateDamaged: "The set is damaged.",
    stateNotASet: "This is not a diskregen data set.",
    check: "Check",
    file: "File",
    number: "No.",
    size: "Size (bytes)",
    state: "State",
    reason: "Reason",
    ok: "OK",
    damaged: "damaged",
    missing: "missing",
    notFile1: "not file 1 of a set",
    format: "Diskette format",
    set: "The set",
    setTime: "Made (UTC)",
    key: "Key",
    blocks: "Blocks",
    stored: "Stored",
    storedIn: (image, stored) => `${image.toLocaleString("en")} image bytes in ${stored.toLocaleString("en")} bytes (${(image / stored).toFixed(2)} : 1)`,
    cylinders: "Cylinders",
    heads: "Heads",
    sectorsPerTrack: "Sectors per track",
    bytesPerSector: "Bytes per sector",
    totalSectors: "Total sectors",
    media: "Media descriptor",
    listing: "Files on the diskette",
    listingSalvaged: "Files on the diskette, as found in the salvaged image (lost sectors hold the fill byte)",
    path: "Name",
    written: "Written",
    directory: "folder",
    noFat: "The files cannot be listed: ",
    noFiles: "The diskette holds no files.",
    prolog: "Introductory text (PROLOG)",
    epilog: "Closing text (EPILOG)",
    noText: "(none)",
    noScript: "The texts cannot be shown for a damaged set.",
    target: "A matching target",
    targetHint: "This mformat command formats an image file TARGET with exactly the set's format:",
    noTarget: "No mformat command makes a matching target.",
    notes: "Notes",
    downloads: "Downloads",
    downloadImage: "Diskette image",
    downloadSalvage: "Salvaged diskette image",
    downloadSalvageReport: "Salvage report (JSON)",
    downloadSalvageText: "Salvage report (text)",
    salvageText: "The whole salvage report, as diskpack extract --salvage prints it",
    imageHint: "byte for byte what diskpack extract writes",
    salvageHint: "what diskpack extract --salvage writes; lost sectors are filled with 0",
    salvage: "Salvage",
    salvageSummary: (s) => `${s.good} of ${s.total} sectors came through whole, ${s.lost} are lost, ${s.suspect} suspect.`,
    sectorMap: "Sector map",
    mapLabel: (s) => `Sector map: ${s.good} good, ${s.lost} lost, ${s.suspect} suspect sectors of ${s.total}`,
    good: "good",
    lost: "lost",
    suspect: "suspect",
    filesHit: "Files that lost sectors",
    filesWhole: "Files that came through whole",
    none: "none",
    badSectors: "Lost and suspect sectors",
    holds: "Holds",
    lba: "Sector (LBA)",
    chs: "Cylinder.head.sector",
    streamDamage: "Damaged stretches of the data stream",
    notSalvaged: "Nothing of the set could be laid out: ",
    bytes: (n) => `${n.toLocaleString("en")} bytes`,
    downloadNote: (name, n, hint) => `(${name}, ${n.toLocaleString("en")} bytes${hint ? "; " + hint : ""})`,
    tooLargeState: "too large",
    tooLarge: (size, limit) => `${size.toLocaleString("en")} bytes, more than any file of a set holds (${limit.toLocaleString("en")} bytes): it is no set's file, and it was not read.`,
    unreadableState: "cannot be read",
    changed: "Its size changed after it was chosen; choose the files again.",
    unreadable: (why) => ["The browser could not read it (", why, "). A folder, a file moved or changed since it was chosen, or one on a disk that is gone cannot be read; choose the files again."],
    stateAmbiguous: "Files with the same name were chosen.",
    sameName: (name, sizes) => `${sizes.length} different files are named ${name} (${sizes.map((n) => n.toLocaleString("en")).join(", ")} bytes). A folder holds one file of each name, so which of them belongs to the set cannot be told. Choose the files of one set only.`,
    sameNameState: "same name as another",
    unused: "Files not used",
    sameAs: (name) => `the same bytes as the other ${name}`,
    anotherFirst: "file 1 of another set; choose one set at a time",
    beyondCount: (count) => `named like a file of this set beyond its count: the set has ${count} file${count === 1 ? "" : "s"}`,
    otherSet: (n, c) => `file ${n} of ${c} of another set`,
    sameNumber: (n, name) => `also file ${n} of this set, which is ${name}`,
    notASetFile: "not a file of a diskregen data set",
    renamedState: "renamed",
    renamedTo: (name) => `renamed: give it the name it came with (${name})`,
    stateOkRenamed: "The set is sound, once its renamed files have their own names again (see the check): diskregen finds its files by name.",
    stateDamagedRenamed: "The set is damaged, and some of its files were renamed (see the check).",
    cut: (shown, total) => `The first ${shown.toLocaleString("en")} of ${total.toLocaleString("en")} are shown here; the salvage report lists them all: `,
    stretch: (state, start, end, file, offset) => `${state}: stream bytes ${start}–${end} (${file || "?"}, from byte ${offset})`,
    hitLine: (state, bad, all) => `: ${state}, ${bad} of ${all} sectors`,
    missingPart: (part) => `This page is incomplete: ${part} is missing from it, so it cannot read sets. scripts/web.sh builds the page as one index.html that holds everything; use that file.`,
    partLoader: "diskpack-core.js (the code that reads sets)",
    partModule: "diskpack-core.wasm (the WebAssembly module)",
    verify: (name) => `Check of ${name} against this set`,
    verifyState: { equal: "equal", differs: "differs", unreadable: "cannot be read", refused: "refused", failed: "not checked" },
    verifyHead: {
      equal: "The image holds this set's diskette: every sector is equal (the volume ID aside).",
      differs: "The image does not hold this set's diskette: sectors differ.",
      unreadable: "Sectors of the image cannot be read; the others are equal.",
      refused: "The image has another format than the set's:",
      failed: "The image could not be checked:",
    },
    verifySummary: (s) => `${s.equal} of ${s.total} sectors equal, ${s.differing} differ, ${s.unreadable} cannot be read.`,
    verifyMap: (s) => `Sector map: ${s.equal} equal, ${s.differing} differing, ${s.unreadable} unreadable sectors of ${s.total}`,
    equal: "equal",
    differs: "differs",
    cannotRead: "cannot be read",
    filesHitVerify: "Files with sectors that differ or cannot be read",
    badSectorsVerify: "Sectors that differ or cannot be read",
    verifyText: "The whole report, as diskpack verify prints it",
    downloadVerifyReport: (name) => `Check of ${name} (JSON)`,
    downloadVerifyText: (name) => `Check of ${name} (text)`,
    verifyHint: "what diskpack verify prints",
    hitVerify: (differing, unreadable, all) => `: ${differing} differ, ${unreadable} cannot be read, of ${all} sectors`,
    cutVerify: (shown, total) => `The first ${shown.toLocaleString("en")} of ${total.toLocaleString("en")} are shown here; the report lists them all.`,
  },
  ja: {
    title: "diskpack：配布セットを開く",
    intro: "セットのファイル（ファイル1＝プログラムと、その .DAT ファイル）を選ぶか、ここにドロップしてください。順序は問いません。いっしょにディスケット・イメージを選ぶと、セットと照合します。ファイルはこのページの中で読み込まれ、どこにも送信されません。",
    choose: "セットのファイル",
    drop: "…またはこのページにドロップしてください。",
    limits: "Web ページからはディスケット・ドライブを使えません。イメージをディスケットに書き込むには、ドライブのあるコンピューターで diskregen か diskpack run を使ってください。",
    loading: "読み込み中…",
    ready: "準備ができました。セットのファイルを選んでください。",
    reading: "セットを読み込んでいます…",
    failedLoad: "ページを開始できませんでした：",
    failedRead: "ファイルの読み込み中にページが失敗しました：",
    done: "完了しました。",
    stateOk: "セットは正常です。",
    stateDamaged: "セットが壊れています。",
    stateNotASet: "diskregen のデータ・セットではありません。",
    check: "検査",
    file: "ファイル",
    number: "番号",
    size: "サイズ（バイト）",
    state: "状態",
    reason: "理由",
    ok: "正常",
    damaged: "破損",
    missing: "見つかりません",
    notFile1: "セットのファイル1ではありません",
    format: "ディスケットの形式",
    set: "セット",
    setTime: "作成日時（UTC）",
    key: "キー",
    blocks: "ブロック数",
    stored: "格納",
    storedIn: (image, stored) => `イメージ ${image.toLocaleString("ja")} バイトを ${stored.toLocaleString("ja")} バイトに格納（${(image / stored).toFixed(2)} : 1）`,
    cylinders: "シリンダー数",
    heads: "ヘッド数",
    sectorsPerTrack: "トラックあたりのセクター数",
    bytesPerSector: "セクターあたりのバイト数",
    totalSectors: "総セクター数",
    media: "メディア記述子",
    listing: "ディスケット上のファイル",
    listingSalvaged: "ディスケット上のファイル（救出したイメージから。失われたセクターは埋め値です）",
    path: "名前",
    written: "更新日時",
    directory: "フォルダー",
    noFat: "ファイルを一覧できません：",
    noFiles: "ディスケットにファイルはありません。",
    prolog: "最初に表示される文（PROLOG）",
    epilog: "最後に表示される文（EPILOG）",
    noText: "（なし）",
    noScript: "壊れたセットの文は表示できません。",
    target: "書き込み先の作り方",
    targetHint: "次の mformat コマンドで、セットと同じ形式のイメージ・ファイル TARGET ができます：",
    noTarget: "同じ形式を作る mformat コマンドはありません。",
    notes: "注意",
    downloads: "ダウンロード",
    downloadImage: "ディスケット・イメージ",
    downloadSalvage: "救出したディスケット・イメージ",
    downloadSalvageReport: "救出の報告（JSON）",
    downloadSalvageText: "救出の報告（テキスト）",
    salvageText: "救出の報告の全文（diskpack extract --salvage が表示するもの、英語）",
    imageHint: "diskpack extract が書くものとバイト単位で同じです",
    salvageHint: "diskpack extract --salvage が書くものです。失われたセクターは 0 で埋めてあります",
    salvage: "救出",
    salvageSummary: (s) => `全 ${s.total} セクターのうち ${s.good} が無事、${s.lost} が失われ、${s.suspect} が疑わしい状態です。`,
    sectorMap: "セクター・マップ",
    mapLabel: (s) => `セクター・マップ：全 ${s.total} セクター中、無事 ${s.good}、失われた ${s.lost}、疑わしい ${s.suspect}`,
    good: "無事",
    lost: "失われた",
    suspect: "疑わしい",
    filesHit: "セクターを失ったファイル",
    filesWhole: "無事だったファイル",
    none: "なし",
    badSectors: "失われた・疑わしいセクター",
    holds: "内容",
    lba: "セクター（LBA）",
    chs: "シリンダー.ヘッド.セクター",
    streamDamage: "データ・ストリームの壊れた範囲",
    notSalvaged: "セットを何も配置できませんでした：",
    bytes: (n) => `${n.toLocaleString("ja")} バイト`,
    downloadNote: (name, n, hint) => `（${name}、${n.toLocaleString("ja")} バイト${hint ? "。" + hint : ""}）`,
    tooLargeState: "大きすぎます",
    tooLarge: (size, limit) => `${size.toLocaleString("ja")} バイトあり、セットのファイルが持ちうる大きさ（${limit.toLocaleString("ja")} バイト）を超えています。どのセットのファイルでもないので、読み込んでいません。`,
    unreadableState: "読み込めません",
    changed: "選んだ後に大きさが変わりました。ファイルを選び直してください。",
    unreadable: (why) => ["ブラウザーがこのファイルを読み込めませんでした（", why, "）。フォルダー、選んだ後に移動・変更されたファイル、外されたディスク上のファイルは読み込めません。ファイルを選び直してください。"],
    stateAmbiguous: "同じ名前のファイルが選ばれています。",
    sameName: (name, sizes) => `${name} という名前の異なるファイルが ${sizes.length} 個あります（${sizes.map((n) => n.toLocaleString("ja")).join("、")} バイト）。一つのフォルダーには同じ名前のファイルは一つしか置けないため、どれがセットのファイルか決められません。一つのセットのファイルだけを選んでください。`,
    sameNameState: "同じ名前のファイルがあります",
    unused: "使わなかったファイル",
    sameAs: (name) => `もう一つの ${name} と同じ内容です`,
    anotherFirst: "別のセットのファイル1です。セットは一つずつ選んでください",
    beyondCount: (count) => `このセットのファイルの名前ですが、セットのファイル数（${count}）を超えています`,
    otherSet: (n, c) => `別のセットのファイルです（${c} 個中の ${n} 番目）`,
    sameNumber: (n, name) => `このセットの ${n} 番目のファイルでもあります（${name} を使いました）`,
    notASetFile: "diskregen のデータ・セットのファイルではありません",
    renamedState: "名前が変わっています",
    renamedTo: (name) => `名前が変わっています。元の名前（${name}）に戻してください`,
    stateOkRenamed: "セットは正常です。ただし名前の変わったファイルを元の名前に戻してください（検査の表を参照）。diskregen はファイルを名前で探します。",
    stateDamagedRenamed: "セットが壊れています。また、名前の変わったファイルがあります（検査の表を参照）。",
    cut: (shown, total) => `全 ${total.toLocaleString("ja")} 個のうち最初の ${shown.toLocaleString("ja")} 個を表示しています。全部は救出の報告にあります：`,
    stretch: (state, start, end, file, offset) => `${state}：ストリームの ${start}～${end} バイト（${file || "?"} の ${offset} バイト目から）`,
    hitLine: (state, bad, all) => `：${state}、${all} セクター中 ${bad}`,
    missingPart: (part) => `このページは不完全です。${part} がないため、セットを読み込めません。scripts/web.sh はすべてを一つの index.html に収めたページを作ります。そのファイルを使ってください。`,
    partLoader: "diskpack-core.js（セットを読むプログラム）",
    partModule: "diskpack-core.wasm（WebAssembly モジュール）",
    verify: (name) => `${name} とこのセットの照合`,
    verifyState: { equal: "一致", differs: "不一致", unreadable: "読み込めません", refused: "形式が違います", failed: "照合できません" },
    verifyHead: {
      equal: "イメージはこのセットのディスケットと一致します。すべてのセクターが同じです（ボリューム ID を除く）。",
      differs: "イメージはこのセットのディスケットと一致しません。内容の違うセクターがあります。",
      unreadable: "イメージに読み込めないセクターがあります。ほかのセクターは一致します。",
      refused: "イメージの形式がセットと違います：",
      failed: "イメージを照合できませんでした：",
    },
    verifySummary: (s) => `全 ${s.total} セクターのうち一致 ${s.equal}、不一致 ${s.differing}、読み込めないもの ${s.unreadable} です。`,
    verifyMap: (s) => `セクター・マップ：全 ${s.total} セクター中、一致 ${s.equal}、不一致 ${s.differing}、読み込めない ${s.unreadable}`,
    equal: "一致",
    differs: "不一致",
    cannotRead: "読み込めません",
    filesHitVerify: "不一致または読み込めないセクターのあるファイル",
    badSectorsVerify: "不一致または読み込めないセクター",
    verifyText: "照合の報告の全文（diskpack verify が表示するもの、英語）",
    downloadVerifyReport: (name) => `${name} の照合（JSON）`,
    downloadVerifyText: (name) => `${name} の照合（テキスト）`,
    verifyHint: "diskpack verify が表示するものです",
    hitVerify: (differing, unreadable, all) => `：${all} セクター中、不一致 ${differing}、読み込めない ${unreadable}`,
    cutVerify: (shown, total) => `全 ${total.toLocaleString("ja")} 個のうち最初の ${shown.toLocaleString("ja")} 個を表示しています。全部は報告にあります。`,
  },
};

const lang = (navigator.languages && navigator.languages[0]) || navigator.language || "en";
const T = lang.toLowerCase().startsWith("ja") ? TEXTS.ja : TEXTS.en;
document.documentElement.lang = T === TEXTS.ja ? "ja" : "en";
for (const el of document.querySelectorAll("[data-text]")) el.textContent = T[el.dataset.text];

const SET_DIR = "/set";
const RUN_DIR = "/run";
const IN_DIR = "/in";

const status = document.getElementById("status");
const report = document.getElementById("report");
const input = document.getElementById("files");
let core = null;
let urls = [];
// The number of the latest choice: an older one stops at its next step
// and shows nothing.
let choice = 0;
let running = 0;

// ---- Building the report --------------------------------------------------

// Every text the page shows is escaped as the command line escapes text
// for a UTF-8 terminal, by the command line's own escaper: names and texts
// from a set or from a file's name cannot hide behind control characters
// or turn themselves around.
function shown(text) {
  const s = String(text);
  return core ? core.ccall("diskpack_web_escape", "string", ["string"], [s]) : s;
}

function el(tag, props = {}, ...children) {
  const node = document.createElement(tag);
  for (const [k, v] of Object.entries(props)) {
    if (k === "class") node.className = v;
    else if (k === "text") node.textContent = shown(v);
    else if (k === "core") node.toggleAttribute("data-core", v);
    else node.setAttribute(k, v);
  }
  for (const c of children) if (c !== null && c !== undefined) node.append(c instanceof Node ? c : shown(c));
  return node;
}

// Text as the core, the set or the browser gives it (names, reasons,
// notes), apart from the page's own words.
function coreText(text, tag = "span", props = {}) {
  return el(tag, { ...props, text, core: true });
}

// A sentence of the page's ([own, given, own, ...]) around given text.
function sentence(parts) {
  return el("span", {}, ...parts.map((p, i) => (i % 2 ? coreText(p) : p)));
}

function section(title, ...children) {
  return el("section", {}, el("h2", { text: title }), ...children);
}

// A table in a box of its own, which scrolls sideways on a narrow screen
// rather than widening the page.
function table(caption, headers, rows, id) {
  const t = el("table", id ? { id } : {});
  t.append(el("caption", { text: caption, class: "visually-hidden" }));
  const head = el("tr");
  for (const h of headers) head.append(el("th", { scope: "col", text: h }));
  t.append(el("thead", {}, head));
  const body = el("tbody");
  for (const r of rows) {
    const tr = el("tr");
    r.forEach((cell, i) => {
      if (cell instanceof Node) tr.append(el("td", {}, cell));
      else tr.append(el("td", { text: String(cell), class: typeof cell === "number" && i > 0 ? "num" : "" }));
    });
    body.append(tr);
  }
  t.append(body);
  return el("div", { class: "table-box", role: "region", tabindex: "0", "aria-label": caption }, t);
}

function baseName(path) {
  return String(path || "").slice(String(path || "").lastIndexOf("/") + 1);
}

// What a command said on standard error, without the "diskpack: COMMAND: "
// that begins its line.
function said(err, command) {
  const head = `diskpack: ${command}: `;
  return String(err).startsWith(head) ? String(err).slice(head.length) : String(err);
}

// The module's words name files by their place in its file system; the
// user knows them by name alone.
function local(text) {
  return String(text).replaceAll(SET_DIR + "/", "");
}

// A name as the program compares names: a to z as A to Z, every other
// byte as it is.
function folded(name) {
  return name.replace(/[a-z]/g, (c) => c.toUpperCase());
}

function sameBytes(a, b) {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; ++i) if (a[i] !== b[i]) return false;
  return true;
}

// ---- The module's calls ---------------------------------------------------

function call(name, ...args) {
  const types = args.map((a) => (typeof a === "number" ? "number" : "string"));
  const code = core.ccall(name, "number", types, args);
  const out = core.ccall("diskpack_web_output", "string", [], []);
  const err = core.ccall("diskpack_web_errors", "string", [], []).trim();
  return { code, out, err };
}

// A text of the set (CP932, in hexadecimal) as the command line shows it.
function utf8OfCp932(hex) {
  return core.ccall("diskpack_web_utf8_of_cp932", "string", ["string"], [hex]);
}

function callJson(name, ...args) {
  const r = call(name, ...args);
  try {
    r.json = r.out ? JSON.parse(r.out) : null;
  } catch (e) {
    r.json = null;
  }
  return r;
}

// Empties dir and what is inside it, making it when it is not there.
function emptyDir(dir) {
  if (!core.FS.analyzePath(dir).exists) {
    core.FS.mkdir(dir);
    return;
  }
  for (const name of core.FS.readdir(dir)) {
    if (name === "." || name === "..") continue;
    const path = dir + "/" + name;
    if (core.FS.isDir(core.FS.lstat(path).mode)) {
      emptyDir(path);
      core.FS.rmdir(path);
    } else {
      core.FS.unlink(path);
    }
  }
}

// The file system takes the bytes over rather than copying them.
function putFile(path, bytes) {
  core.FS.writeFile(path, bytes, { canOwn: true });
}

// A file the module wrote, as the bytes its file system holds (no copy:
// the download's Blob makes the one it needs).
function fileBytes(path) {
  const node = core.FS.lookupPath(path).node;
  return node.contents && node.contents.subarray ? node.contents.subarray(0, node.usedBytes) : core.FS.readFile(path);
}

// ---- What the core's documents say ------------------------------------------
// The one place that knows their keys.

// diskpack info --json.
function readInfo(j) {
  if (!j) return null;
  return {
    ok: j.ok === true,
    files: (j.files || []).map((f) => ({ number: f.number, name: baseName(f.name), size: f.size })),
    // Faults (each with its code, the file and block it concerns, and its
    // text), and the notes of a sound set.
    problems: (j.problems || []).map((p) => p.text),
    notes: j.notes || [],
    setTime: j.set_time,
    key: j.key,
    blocks: j.blocks,
    imageBytes: j.image_bytes,
    storedBytes: j.stored_bytes,
    format: j.format,
    mformat: j.mformat,
  };
}

// diskpack extract --salvage --json.
function readSalvage(j) {
  if (!j) return null;
  if (!j.salvaged) return { salvaged: false, reason: j.reason || "" };
  const fat = j.fat
    ? {
        hit: (j.fat.files_hit || []).map((h) => ({ path: h.path, directory: h.directory, state: h.state, bad: h.lost + h.suspect, sectors: h.sectors })),
        whole: j.fat.files_whole || [],
      }
    : null;
  return {
    salvaged: true,
    files: (j.set_files || []).map((f) => ({
      number: f.number,
      name: baseName(f.name),
      present: f.present,
      size: f.size,
      problems: (f.problems || []).map((p) => p.text),
    })),
    sectors: j.sectors,
    badSectors: (j.bad_sectors || []).map((b) => ({ lba: b.lba, chs: `${b.cylinder}.${b.head}.${b.sector}`, state: b.state, holds: b.holds || "" })),
    damage: (j.stream_damage || []).map((d) => ({ state: d.state, start: d.start, end: d.end, file: d.file ? baseName(d.file) : "", offset: d.offset })),
    formatWords: j.format ? j.format.words : "",
    fat,
    notes: j.notes || [],
  };
}

// diskpack verify --json.
function readVerify(j) {
  if (!j) return null;
  return {
    result: j.result,
    verdict: j.verdict || "",
    problem: j.problem ? j.problem.text : "",
    sectors: j.sectors,
    badSectors: (j.bad_sectors || []).map((b) => ({
      lba: b.lba,
      chs: `${b.cylinder}.${b.head}.${b.sector}`,
      state: b.state,
      holds: (b.holds || "") + (b.reason ? (b.holds ? ` (${b.reason})` : b.reason) : ""),
    })),
    hit: j.fat ? j.fat.files_hit.map((h) => ({ path: h.path, directory: h.directory, differing: h.differing, unreadable: h.unreadable, sectors: h.sectors })) : [],
    notes: j.notes || [],
  };
}

// diskpack_web_header: a data file's header, unchecked.
function readHeader(j) {
  return j && typeof j.number === "number" ? { number: j.number, count: j.count, setTime: j.set_time } : null;
}

function setNames(program, count) {
  const r = callJson("diskpack_web_set_names", program, count);
  return r.code === 0 && Array.isArray(r.json) ? r.json : null;
}

// ---- What is shown ----------------------------------------------------------

function download(id, label, hint, bytes, name, type) {
  const url = URL.createObjectURL(new Blob([bytes], { type }));
  urls.push(url);
  return { id, label, hint, url, name, size: bytes.length };
}

// A download as a link, in the list at the end or (top) beside the verdict.
function downloadItem(d, top) {
  const a = el("a", { id: top ? d.id + "-top" : d.id, href: d.url, download: d.name, text: d.label });
  return el("li", {}, a, " " + T.downloadNote(d.name, d.size, top ? "" : d.hint));
}

function downloadsSection(downloads) {
  return section(T.downloads, el("ul", { id: "downloads" }, ...downloads.map((d) => downloadItem(d, false))));
}

function formatSection(words, fmt) {
  const parts = [coreText(words, "p", { id: "format-name" })];
  if (fmt) {
    const rows = [
      [T.cylinders, fmt.cylinders],
      [T.heads, fmt.head_count],
      [T.sectorsPerTrack, fmt.sectors_per_track],
      [T.bytesPerSector, fmt.bytes_per_sector],
      [T.totalSectors, fmt.total_sectors],
      [T.media, "0x" + Number(fmt.media_descriptor).toString(16).toUpperCase().padStart(2, "0")],
    ];
    const dl = el("dl", { id: "geometry", class: "facts" });
    for (const [k, v] of rows) dl.append(el("dt", { text: k }), el("dd", { text: String(v) }));
    parts.push(dl);
  }
  return section(T.format, ...parts);
}

// What info says of the set itself, each line only when its document has
// it (older documents name fewer).
function setSection(info) {
  const rows = [];
  if (info.setTime) rows.push([T.setTime, info.setTime]);
  if (info.key !== undefined && info.key !== null) rows.push([T.key, "0x" + Number(info.key).toString(16).toUpperCase().padStart(4, "0")]);
  if (info.blocks !== undefined && info.blocks !== null) rows.push([T.blocks, String(info.blocks)]);
  if (info.imageBytes && info.storedBytes) rows.push([T.stored, T.storedIn(info.imageBytes, info.storedBytes)]);
  if (rows.length === 0) return null;
  const dl = el("dl", { id: "set", class: "facts" });
  for (const [k, v] of rows) dl.append(el("dt", { text: k }), el("dd", { text: v }));
  return section(T.set, dl);
}

// The diskette's files; for a salvaged image (salvage: its report) with
// what each lost, as the salvage's own walk of the FAT says.
function listingSection(contents, salvage) {
  const title = salvage ? T.listingSalvaged : T.listing;
  if (!contents) return null;
  if (!contents.fat) return section(title, el("p", {}, T.noFat, coreText(contents.fat_problem || "")));
  const entries = contents.fat.entries || [];
  if (entries.length === 0) return section(title, el("p", { text: T.noFiles }));
  const hit = new Map(((salvage && salvage.fat && salvage.fat.hit) || []).map((h) => [h.path, h]));
  const rows = entries.map((e) => {
    const row = [coreText(e.path + (e.directory ? "/" : "")), e.directory ? T.directory : e.size, e.written || ""];
    if (salvage) {
      const h = hit.get(e.path);
      row.push(el("span", { class: "state-" + (h ? "damaged" : "ok"), text: h ? T[h.state] : T.good }));
    }
    return row;
  });
  const headers = salvage ? [T.path, T.size, T.written, T.state] : [T.path, T.size, T.written];
  const parts = [table(title, headers, rows, "listing")];
  if (contents.fat_notes && contents.fat_notes.length) parts.push(el("ul", {}, ...contents.fat_notes.map((n) => coreText(n, "li"))));
  return section(title + ` (${contents.fat.type})`, ...parts);
}

function textsSection(contents) {
  if (!contents || contents.prolog === null) return section(T.prolog + " / " + T.epilog, el("p", { text: T.noScript }));
  const show = (texts, id) =>
    el("pre", { id, text: texts.length ? texts.map(utf8OfCp932).join("\n") : T.noText });
  return el(
    "div",
    {},
    section(T.prolog, show(contents.prolog, "prolog")),
    section(T.epilog, show(contents.epilog, "epilog")),
  );
}


function targetSection(mformat) {
  if (!mformat) return section(T.target, el("p", { text: T.noTarget }));
  return section(T.target, el("p", { text: T.targetHint }), el("pre", {}, coreText(mformat, "code", { id: "mformat" })));
}

// The map of total sectors: each blue, but those of badSectors, yellow
// for the state second (a suspect sector, one that differs), red for any
// other (lost, or that cannot be read).
function drawSectorMap(canvas, total, badSectors, second) {
  const states = new Uint8Array(total); // 0 good, 1 suspect, 2 lost
  for (const b of badSectors) if (b.lba < total) states[b.lba] = b.state === second ? 1 : 2;
  const columns = Math.min(total, 72);
  const cell = Math.max(3, Math.floor(576 / columns));
  const rows = Math.ceil(total / columns);
  canvas.width = columns * cell;
  canvas.height = rows * cell;
  const g = canvas.getContext("2d");
  // The map's colours are the legend's, from the stylesheet (light or dark).
  const css = getComputedStyle(document.documentElement);
  const fill = ["--good", "--suspect", "--lost"].map((v) => css.getPropertyValue(v).trim());
  for (let i = 0; i < total; ++i) {
    g.fillStyle = fill[states[i]];
    g.fillRect((i % columns) * cell, Math.floor(i / columns) * cell, cell - (cell > 3 ? 1 : 0), cell - (cell > 3 ? 1 : 0));
  }
}

// The most rows of lost and suspect sectors the page lists itself; the
// salvage report holds every one.
const SECTOR_ROWS = 500;

// A figure of the sector map: its canvas (canvasProps, label), drawn as
// drawSectorMap draws it, with a legend of the three states' [word, count]
// (good, then second, then the rest) and what stands beside it.
function mapFigure(canvasProps, label, total, badSectors, second, counts, beside) {
  const canvas = el("canvas", { ...canvasProps, role: "img", "aria-label": label });
  drawSectorMap(canvas, total, badSectors, second);
  const legend = el(
    "ul",
    { class: "legend" },
    ...["good", "suspect", "lost"].map((k, i) => el("li", {}, el("span", { class: "swatch swatch-" + k }), `${counts[i][0]}: ${counts[i][1]}`)),
  );
  return el("figure", { class: "map" }, el("div", {}, canvas, legend), beside);
}

// The files a check hit, each with line(hit) after its path, or "none".
function filesHitList(props, hit, line) {
  return el(
    "ul",
    props,
    ...(hit.length ? hit.map((h) => el("li", {}, coreText(h.path + (h.directory ? "/" : "")), line(h))) : [el("li", { text: T.none })]),
  );
}

// The sectors not good, closed, in a table of at most SECTOR_ROWS rows
// (tableId, if any, its id); cutNote(shown, all) says where the rest are.
function badSectorDetails(title, badSectors, stateWord, cutNote, tableId) {
  const rows = badSectors.slice(0, SECTOR_ROWS).map((b) => [b.lba, b.chs, stateWord(b.state), coreText(b.holds)]);
  const details = el("details", {}, el("summary", { text: `${title} (${badSectors.length})` }));
  if (badSectors.length > rows.length) details.append(cutNote(rows.length, badSectors.length));
  details.append(table(title, [T.lba, T.chs, T.state, T.holds], rows, tableId));
  return details;
}

function salvageSection(salvage, text) {
  const s = salvage.sectors;
  const fat = salvage.fat;
  const hitList = filesHitList({ id: "files-hit" }, fat ? fat.hit : [], (h) => T.hitLine(T[h.state], h.bad, h.sectors));
  const beside = el("div", { class: "beside" }, el("h3", { text: T.filesHit }), hitList);
  if (fat)
    beside.append(
      el("h3", { text: T.filesWhole }),
      el("ul", { id: "files-whole" }, ...(fat.whole.length ? fat.whole.map((p) => coreText(p, "li")) : [el("li", { text: T.none })])),
    );
  const counts = ["good", "suspect", "lost"].map((k) => [T[k], s[k]]);
  const map = mapFigure({ id: "sector-map" }, T.mapLabel(s), s.total, salvage.badSectors, "suspect", counts, beside);
  const parts = [el("p", { id: "salvage-summary", text: T.salvageSummary(s) }), el("h3", { text: T.sectorMap }), map];
  if (salvage.damage.length)
    parts.push(
      el("h3", { text: T.streamDamage }),
      el("ul", { id: "stream-damage" }, ...salvage.damage.map((d) => el("li", { text: T.stretch(T[d.state], d.start, d.end - 1, d.file, d.offset) }))),
    );
  if (salvage.badSectors.length) {
    const cutNote = (shown, all) =>
      el(
        "p",
        { id: "bad-sectors-cut" },
        T.cut(shown, all),
        el("a", { href: "#download-salvage-report", text: T.downloadSalvageReport }),
        ", ",
        el("a", { href: "#download-salvage-report-text", text: T.downloadSalvageText }),
      );
    parts.push(badSectorDetails(T.badSectors, salvage.badSectors, (state) => T[state], cutNote, "bad-sectors"));
  }
  if (salvage.notes.length) parts.push(el("ul", {}, ...salvage.notes.map((n) => coreText(n, "li"))));
  if (text) parts.push(el("details", {}, el("summary", { text: T.salvageText }), coreText(text, "pre", { id: "salvage-report" })));
  return section(T.salvage, ...parts);
}

// The check of an image chosen with the set (name), as diskpack verify
// reports it (v), its text report (or, without v, why there is no report)
// and its downloads.
function verifySection(name, v, text, downloads) {
  const parts = [];
  if (!v) parts.push(coreText(text, "p"));
  else {
    parts.push(...verifyParts(v));
    if (text) parts.push(el("details", {}, el("summary", { text: T.verifyText }), coreText(text, "pre", { class: "verify-report" })));
  }
  parts.push(el("ul", { class: "verify-downloads" }, ...downloads.map((d) => downloadItem(d, false))));
  return el("section", { class: "verify" }, el("h2", { text: T.verify(name) }), ...parts);
}

// What diskpack verify's report (v) tells: its verdict, and for a check
// that ran, its sector map, the files hit and the sectors not equal.
function verifyParts(v) {
  const state = el("span", { class: "state-" + (v.result === "equal" ? "ok" : "damaged"), text: T.verifyState[v.result] || v.result });
  const parts = [el("p", { class: "verify-verdict" }, state, " ", T.verifyHead[v.result] || "", v.problem ? " " : "", v.problem ? coreText(local(v.problem)) : "")];
  if (v.sectors) {
    const s = v.sectors;
    const hit = filesHitList({ class: "verify-files-hit" }, v.hit, (h) => T.hitVerify(h.differing, h.unreadable, h.sectors));
    const beside = el("div", { class: "beside" }, el("h3", { text: T.filesHitVerify }), hit);
    const counts = [
      [T.equal, s.equal],
      [T.differs, s.differing],
      [T.cannotRead, s.unreadable],
    ];
    parts.push(
      el("p", { class: "verify-summary", text: T.verifySummary(s) }),
      coreText(v.verdict, "p", { class: "verify-core-verdict" }),
      el("h3", { text: T.sectorMap }),
      mapFigure({ class: "sector-map" }, T.verifyMap(s), s.total, v.badSectors, "differs", counts, beside),
    );
    if (v.badSectors.length) {
      const stateWord = (state) => (state === "differs" ? T.differs : T.cannotRead);
      const cutNote = (shown, all) => el("p", { text: T.cutVerify(shown, all) });
      parts.push(badSectorDetails(T.badSectorsVerify, v.badSectors, stateWord, cutNote));
    }
    if (v.notes.length) parts.push(el("ul", {}, ...v.notes.map((n) => coreText(n, "li"))));
  }
  return parts;
}

// Checks each chosen file that begins as a diskette image does against the
// set, in the set's folder under its own name, as diskpack verify checks
// it run in a folder that holds both.  Returns the sections and takes the
// files checked out of context.unused.
function verifyImages(context) {
  const sections = [];
  const encoder = new TextEncoder();
  context.unused = context.unused.filter((u) => {
    const c = u.chosen;
    if (!c || call("diskpack_web_is_image", c.path).code !== 0) return true;
    const own = `${SET_DIR}/${c.name}`;
    const target = core.FS.analyzePath(own).exists ? c.path : c.name;
    if (target === c.name) core.FS.symlink(c.path, own);
    core.FS.chdir(SET_DIR);
    const checked = callJson("diskpack_web_verify", context.program, target);
    const text = call("diskpack_web_verify_report", context.program, target);
    core.FS.chdir("/");
    const stem = c.name.replace(/\.[^.]*$/, "");
    const downloads = [
      download("download-verify-" + c.index, T.downloadVerifyReport(c.name), T.verifyHint, encoder.encode(checked.out), stem + "-verify.json", "application/json"),
      download("download-verify-text-" + c.index, T.downloadVerifyText(c.name), T.verifyHint, encoder.encode(text.out), stem + "-verify.txt", "text/plain"),
    ];
    const v = readVerify(checked.json);
    sections.push(verifySection(c.name, v, v ? text.out : local(said(checked.err, "verify")), downloads));
    return false;
  });
  return sections;
}

function checkSection(rows) {
  return section(
    T.check,
    table(
      T.check,
      [T.number, T.file, T.size, T.state, T.reason],
      rows.map((r) => [r.number, coreText(r.name), r.size, el("span", { class: "state-" + r.stateClass, text: r.state }), r.reason]),
      "check",
    ),
  );
}

function notesSection(notes) {
  return notes && notes.length ? section(T.notes, el("ul", { id: "notes" }, ...notes.map((n) => coreText(n, "li")))) : null;
}

// The chosen files the set does not use, each with why.
function unusedSection(unused) {
  if (!unused.length) return null;
  return section(
    T.unused,
    el("ul", { id: "unused" }, ...unused.map((u) => el("li", {}, coreText(u.name), ` (${T.bytes(u.size)}): `, u.why))),
  );
}

// The verdict, with the main download beside it (top), then the rest.
function finish(state, headline, top, ...parts) {
  const verdict = el("div", { class: "verdict-box verdict-" + state }, el("p", { id: "verdict", text: headline }));
  if (top.length) verdict.append(el("ul", { class: "top-downloads" }, ...top.map((d) => downloadItem(d, true))));
  report.replaceChildren(verdict, ...parts.filter(Boolean));
  report.dataset.state = state;
  // The status is what a screen reader announces; the report is read at will.
  status.textContent = T.done + " " + headline;
}

// ---- Reading the chosen files -------------------------------------------------

class Superseded extends Error {}
class Changed extends Error {}

// The bytes of file, read in the pieces the browser hands out into room
// of the file's own size; a newer choice (mine is no longer the latest)
// stops the read.
async function readBytes(file, mine) {
  const bytes = new Uint8Array(file.size);
  const reader = file.stream().getReader();
  let have = 0;
  try {
    for (;;) {
      const { done, value } = await reader.read();
      if (mine !== choice) throw new Superseded();
      if (done) break;
      if (have + value.length > bytes.length) throw new Changed();
      bytes.set(value, have);
      have += value.length;
    }
  } catch (e) {
    reader.cancel().catch(() => {});
    throw e;
  }
  if (have !== bytes.length) throw new Changed();
  return bytes;
}

async function openFiles(fileList) {
  const files = Array.from(fileList || []);
  if (!core || files.length === 0) return;
  const mine = ++choice;
  running += 1;
  document.body.dataset.busy = String(running);
  try {
    for (const u of urls) URL.revokeObjectURL(u);
    urls = [];
    delete report.dataset.state;
    report.replaceChildren();
    status.textContent = T.reading;
    const started = performance.now();
    // By size first: a file larger than any set file is told so unread.
    const limit = core.ccall("diskpack_web_largest_set_file", "number", [], []) >>> 0;
    const chosen = files.map((f, i) => ({ index: i, file: f, name: baseName(f.name), size: f.size, bytes: null, problem: null }));
    for (const c of chosen) if (c.size > limit) c.problem = { state: T.tooLargeState, why: T.tooLarge(c.size, limit) };
    for (const c of chosen) {
      if (c.problem) continue;
      try {
        c.bytes = await readBytes(c.file, mine);
      } catch (e) {
        if (e instanceof Superseded) return;
        const why = e instanceof Changed ? T.changed : sentence(T.unreadable(e && e.name && e.message ? `${e.name}: ${e.message}` : String(e)));
        c.problem = { state: T.unreadableState, why };
      }
      if (mine !== choice) return;
    }
    // Let the status show before the work starts.
    await new Promise((resolve) => setTimeout(resolve, 0));
    if (mine !== choice) return;
    // From here on nothing waits: no newer choice can come in between.
    try {
      examine(chosen);
    } catch (e) {
      status.textContent = T.failedRead + e;
    } finally {
      for (const dir of [IN_DIR, SET_DIR, RUN_DIR]) emptyDir(dir);
      core.FS.chdir("/");
    }
    report.dataset.ms = String(Math.round(performance.now() - started));
    report.dataset.choice = String(mine);
  } finally {
    running -= 1;
    document.body.dataset.busy = String(running);
  }
}

// ---- One set ------------------------------------------------------------------

// The chosen files as the set's folder would hold them: file 1, its
// companions by the program's naming rule, each file's own name or the
// one it came with, and what is left over.
function examine(chosen) {
  for (const dir of [IN_DIR, SET_DIR, RUN_DIR]) emptyDir(dir);
  const unused = [];
  // Files of one name (as the program folds it) and the same bytes are one
  // file chosen twice.
  const distinct = [];
  for (const c of chosen) {
    if (!c.bytes) continue;
    const twin = distinct.find((d) => folded(d.name) === folded(c.name) && sameBytes(d.bytes, c.bytes));
    if (twin) unused.push({ name: c.name, size: c.size, why: T.sameAs(twin.name) });
    else distinct.push(c);
  }
  for (const c of distinct) {
    const dir = `${IN_DIR}/${c.index}`;
    core.FS.mkdir(dir);
    c.path = `${dir}/${c.name}`;
    putFile(c.path, c.bytes);
    // By its name, from its own folder, as a user in that folder names it:
    // what the probe says of it (and of the set's file 1 it may name) then
    // holds no path of the page's.
    core.FS.chdir(dir);
    c.probe = call("diskpack_web_probe", c.name);
    core.FS.chdir("/");
    c.header = readHeader(callJson("diskpack_web_header", c.path).json);
  }
  const firsts = distinct.filter((c) => c.probe.code === 0);
  const problems = chosen.filter((c) => c.problem);

  if (firsts.length === 0) {
    finish(
      "not-a-set",
      T.stateNotASet,
      [],
      checkSection(
        chosen
          .filter((c) => c.problem || distinct.includes(c))
          .map((c, i) => ({
            number: i + 1,
            name: c.name,
            size: c.size,
            state: c.problem ? c.problem.state : T.notFile1,
            stateClass: "damaged",
            reason: c.problem ? c.problem.why : coreText(c.probe.err),
          })),
      ),
      unusedSection(unused),
    );
    return;
  }

  const first = firsts[0];
  const count = first.header ? first.header.count : 1;
  const naming = nameSet(first, distinct, count);
  const names = naming.names || [naming.name];
  // Each name of the set, the chosen files that can be the one so named.
  const claims = names.map((n, i) => {
    if (i === 0) return firsts.filter((c) => folded(c.name) === folded(first.name));
    const renamed = naming.renamed.get(i);
    return renamed ? [renamed] : distinct.filter((c) => folded(c.name) === folded(n));
  });
  const clashes = claims.map((cs, i) => ({ name: i === 0 ? first.name : names[i], files: cs })).filter((x) => x.files.length > 1);
  if (clashes.length) {
    const clashing = new Set(clashes.flatMap((x) => x.files));
    finish(
      "ambiguous",
      T.stateAmbiguous,
      [],
      el("div", { id: "reason" }, ...clashes.map((x) => el("p", { text: T.sameName(x.name, x.files.map((c) => c.size)) }))),
      checkSection(
        chosen.map((c, i) => ({
          number: i + 1,
          name: c.name,
          size: c.size,
          state: clashing.has(c) ? T.sameNameState : c.problem ? c.problem.state : "",
          stateClass: "damaged",
          reason: c.problem && !clashing.has(c) ? c.problem.why : "",
        })),
      ),
    );
    return;
  }

  // The set's folder: each file under the name the set gives it.
  const placed = new Map(); // chosen file -> its number in the set
  const asNamed = new Map(); // number -> the chosen file's own name, when renamed
  claims.forEach((cs, i) => {
    if (!cs.length) return;
    const c = cs[0];
    const name = i === 0 ? naming.name : naming.renamed.has(i) ? names[i] : c.name;
    putFile(`${SET_DIR}/${name}`, c.bytes);
    placed.set(c, i + 1);
    if (name !== c.name) asNamed.set(i + 1, c.name);
  });
  const longest = naming.names ? setNames(naming.name, 0) || names : names;
  for (const c of distinct) {
    if (placed.has(c)) continue;
    let why;
    if (firsts.includes(c)) why = T.anotherFirst;
    else if (longest.some((n, i) => i >= count && folded(n) === folded(c.name))) why = T.beyondCount(count);
    else if (c.header && sameSet(c, first) && placedNumber(placed, c.header.number))
      why = T.sameNumber(c.header.number, placedNumber(placed, c.header.number).name);
    else if (c.header) why = T.otherSet(c.header.number, c.header.count);
    else why = T.notASetFile;
    // One of no set may be an image to check against the set.
    unused.push({ name: c.name, size: c.size, why, chosen: c.header ? null : c });
  }
  // A file that could not be read is the set's file of that name, if any.
  const unreadable = new Map();
  for (const c of problems) {
    const i = names.findIndex((n) => folded(n) === folded(c.name));
    if (i > 0 && !claims[i].length) unreadable.set(i + 1, c);
    else unused.push({ name: c.name, size: c.size, why: c.problem.why });
  }
  const context = { program: naming.name, stem: naming.name.replace(/\.[^.]*$/, ""), size: first.size, asNamed, unreadable, unused };
  const checked = callJson("diskpack_web_info", `${SET_DIR}/${naming.name}`);
  const info = readInfo(checked.json);
  if (info && info.ok) soundSet(context, info);
  // The reason in the page's language, as the command line says it on
  // standard error (the document's texts are English, for scripts).
  else damagedSet(context, checked.err ? [said(checked.err, "info")] : info ? info.problems : []);
}

function placedNumber(placed, number) {
  for (const [c, n] of placed) if (n === number) return c;
  return null;
}

// Whether c's header puts it in the set of first (file 2 or later of as
// many files, made at the same time).
function sameSet(c, first) {
  const a = c.header;
  const b = first.header;
  return a && b && a.number >= 2 && a.number <= b.count && a.count === b.count && (a.setTime === b.setTime || b.setTime === 0);
}

// The name file 1 came with, and the companions' names.  A browser that
// saves a file beside another of its name renames it ("MKDISK (1)"), and
// a name the naming rule refuses, or companions chosen under other names
// than the rule gives, can mean file 1 was renamed: its companions' names
// and headers, or for a set of one file its own header, say which name
// it had.  Returns { name, names (null when the rule refuses the name),
// renamed: number-1 -> the chosen companion known by another name }.
function nameSet(first, distinct, count) {
  const companions = distinct.filter((c) => sameSet(c, first));
  // How many of the companions a set of these names calls as they are called.
  const agree = (names) => companions.filter((c) => folded(names[c.header.number - 1]) === folded(c.name)).length;
  const own = setNames(first.name, count);
  if (own && (count === 1 || companions.length === 0 || agree(own) > 0)) return renamedCompanions(first.name, own, distinct, first);
  const ext = (first.name.match(/\.[^.]*$/) || [""])[0];
  const candidates = new Map();
  const add = (name) => {
    if (name && folded(name) !== folded(first.name)) candidates.set(folded(name), name);
  };
  add(first.name.replace(/\s*\(\d+\)(?=\.[^.]*$|$)/, ""));
  for (const c of companions) {
    const stem = c.name.replace(/\.[^.]*$/, "");
    const n = c.header.number;
    const last = stem.charCodeAt(stem.length - 1) - 48;
    // MKDISK1.DAT as file 2: MKDISK; DISKGEN3.DAT as file 3: DISKGEN1.
    if (last === n - 1) add(stem.slice(0, -1) + ext);
    if (stem.length === 8 && last - (n - 1) >= 0 && last - (n - 1) <= 9) add(stem.slice(0, 7) + String(last - (n - 1)) + ext);
  }
  const good = [];
  for (const name of candidates.values()) {
    const names = setNames(name, count);
    // Confirmed by the companions, or (one file) by the header alone.
    if (names && (companions.length ? agree(names) > 0 : count === 1)) good.push({ name, names });
  }
  if (good.length === 1) return renamedCompanions(good[0].name, good[0].names, distinct, first);
  return own ? renamedCompanions(first.name, own, distinct, first) : { name: first.name, names: null, renamed: new Map() };
}

// The companions chosen under other names than the set gives them, found
// by their headers where the set's own name for them is not chosen.
function renamedCompanions(name, names, distinct, first) {
  const renamed = new Map();
  for (let i = 1; i < names.length; ++i) {
    if (distinct.some((c) => folded(c.name) === folded(names[i]))) continue;
    const by = distinct.filter((c) => sameSet(c, first) && c.header.number === i + 1 && !names.some((n) => folded(n) === folded(c.name)));
    if (by.length === 1) renamed.set(i, by[0]);
  }
  return { name, names, renamed };
}

// A row of the check for a file of the set (reason: the core's words):
// renamed or unreadable files say so.
function checkRow(context, number, name, size, state, stateClass, reason) {
  const bad = context.unreadable.get(number);
  if (bad) return { number, name: bad.name, size: bad.size, state: bad.problem.state, stateClass: "damaged", reason: bad.problem.why };
  const own = context.asNamed.get(number);
  if (own === undefined) return { number, name, size, state, stateClass, reason: reason ? coreText(reason) : "" };
  const renamed = T.renamedTo(name);
  if (stateClass === "ok") return { number, name: own, size, state: T.renamedState, stateClass: "renamed", reason: renamed };
  return { number, name: own, size, state, stateClass, reason: el("span", {}, renamed, reason ? "; " : "", reason ? coreText(reason) : "") };
}

function soundSet(context, info) {
  const program = `${SET_DIR}/${context.program}`;
  const image = RUN_DIR + "/image.img";
  const extracted = call("diskpack_web_extract", program, image);
  const contents = callJson("diskpack_web_contents", program, image).json;
  const rows = info.files.map((f) => checkRow(context, f.number, f.name, f.size, T.ok, "ok", ""));
  const downloads = [];
  if (extracted.code === 0)
    downloads.push(download("download-image", T.downloadImage, T.imageHint, fileBytes(image), context.stem + ".img", "application/octet-stream"));
  const checks = verifyImages(context);
  finish(
    "ok",
    context.asNamed.size ? T.stateOkRenamed : T.stateOk,
    downloads,
    checkSection(rows),
    ...checks,
    unusedSection(context.unused),
    setSection(info),
    formatSection(contents ? contents.format : "", info.format),
    listingSection(contents, null),
    textsSection(contents),
    targetSection(info.mformat),
    notesSection(info.notes.concat(extracted.code === 0 ? [] : [extracted.err]).map(local)),
    downloadsSection(downloads),
  );
}

function damagedSet(context, why) {
  // The image under the name it is downloaded with, so that the report
  // names it as extract --salvage, run in the set's folder, names it.
  const imageName = context.stem + "-salvaged.img";
  // By its name alone, from its own folder, as a user at a terminal in
  // that folder names it: the report then says "MKDISK", not a path of
  // the page's.
  core.FS.chdir(SET_DIR);
  const salvage = callJson("diskpack_web_salvage", context.program, imageName);
  const textReport = call("diskpack_web_salvage_report", context.program);
  core.FS.chdir("/");
  const problems = why.map(local);
  const s = readSalvage(salvage.json);
  const headline = context.asNamed.size ? T.stateDamagedRenamed : T.stateDamaged;
  if (!s || !s.salvaged) {
    finish(
      "damaged",
      headline,
      [],
      coreText(problems.join("; "), "p", { id: "reason" }),
      checkSection([checkRow(context, 1, context.program, context.size, T.damaged, "damaged", problems.join("; "))]),
      unusedSection(context.unused),
      section(T.salvage, el("p", {}, T.notSalvaged, coreText(local(salvage.err ? said(salvage.err, "extract") : (s && s.reason) || "")))),
    );
    return;
  }
  const imagePath = `${SET_DIR}/${imageName}`;
  const contents = callJson("diskpack_web_contents", "", imagePath).json;
  const rows = s.files.map((f) =>
    checkRow(
      context,
      f.number,
      f.name,
      f.present ? f.size : "",
      !f.present ? T.missing : f.problems.length ? T.damaged : T.ok,
      f.present && !f.problems.length ? "ok" : "damaged",
      local(f.problems.join("; ")),
    ),
  );
  const encoder = new TextEncoder();
  const downloads = [
    download("download-salvage", T.downloadSalvage, T.salvageHint, fileBytes(imagePath), imageName, "application/octet-stream"),
    download("download-salvage-report-text", T.downloadSalvageText, "", encoder.encode(textReport.out), context.stem + "-salvage.txt", "text/plain"),
    download("download-salvage-report", T.downloadSalvageReport, "", encoder.encode(salvage.out), context.stem + "-salvage.json", "application/json"),
  ];
  finish(
    "damaged",
    headline,
    downloads.slice(0, 1),
    coreText(problems.join("; "), "p", { id: "reason" }),
    checkSection(rows),
    unusedSection(context.unused),
    formatSection(contents ? contents.format : s.formatWords, null),
    salvageSection(s, textReport.out),
    listingSection(contents, s),
    textsSection(null),
    downloadsSection(downloads),
  );
}

// ---- Start ------------------------------------------------------------------

input.addEventListener("change", () => openFiles(input.files));
document.addEventListener("dragover", (e) => {
  e.preventDefault();
  document.body.classList.add("dragging");
});
document.addEventListener("dragleave", () => document.body.classList.remove("dragging"));
document.addEventListener("drop", (e) => {
  e.preventDefault();
  document.body.classList.remove("dragging");
  if (e.dataTransfer) openFiles(e.dataTransfer.files);
});

// The module's bytes, which the build puts into the page as base64.
function moduleBytes() {
  const holder = document.getElementById("diskpack-wasm");
  if (!holder) return null;
  const text = atob(holder.textContent.trim());
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i);
  return bytes;
}

try {
  const wasmBinary = moduleBytes();
  if (typeof DiskpackCore !== "function") status.textContent = T.missingPart(T.partLoader);
  else if (!wasmBinary) status.textContent = T.missingPart(T.partModule);
  else {
    core = await DiskpackCore({ wasmBinary });
    // The core's reasons in the page's language.
    core.ccall("diskpack_web_set_language", null, ["string"], [T === TEXTS.ja ? "ja" : "en"]);
    input.disabled = false;
    status.textContent = T.ready;
    document.body.dataset.ready = "true";
  }
} catch (e) {
  status.textContent = T.failedLoad + e;
}
