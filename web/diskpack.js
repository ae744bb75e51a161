// The diskpack page: the set's files go into the WebAssembly module's own
// file system, diskpack's read side (diskpack-core.js) checks, describes
// and unpacks them there, and this script shows what it says.  Nothing
// leaves the page.

const TEXTS = {
  en: {
    title: "diskpack: open a distribution set",
    intro: "Choose or drop the set's files: file 1 (the program) and its companion .DAT files, in any order. They are read here, in this page; nothing is sent anywhere.",
    choose: "The set's files",
    drop: "…or drop them anywhere on this page.",
    limits: "A web page cannot reach a diskette drive: to write the image to a diskette, use diskregen or diskpack run on a computer with the drive.",
    loading: "Loading…",
    ready: "Ready. Choose the set's files.",
    reading: "Reading the set…",
    failedLoad: "The page could not start: ",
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
    otherSets: (opened, others) => `${others.join(", ")} ${others.length === 1 ? "is" : "are"} file 1 of a set too; ${opened} was opened. Choose one set at a time.`,
  },
  ja: {
    title: "diskpack：配布セットを開く",
    intro: "セットのファイル（ファイル1＝プログラムと、その .DAT ファイル）を選ぶか、ここにドロップしてください。順序は問いません。ファイルはこのページの中で読み込まれ、どこにも送信されません。",
    choose: "セットのファイル",
    drop: "…またはこのページにドロップしてください。",
    limits: "Web ページからはディスケット・ドライブを使えません。イメージをディスケットに書き込むには、ドライブのあるコンピューターで diskregen か diskpack run を使ってください。",
    loading: "読み込み中…",
    ready: "準備ができました。セットのファイルを選んでください。",
    reading: "セットを読み込んでいます…",
    failedLoad: "ページを開始できませんでした：",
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
    otherSets: (opened, others) => `${others.join("、")} もセットのファイル1です。${opened} を開きました。セットは一つずつ選んでください。`,
  },
};

const lang = (navigator.languages && navigator.languages[0]) || navigator.language || "en";
const T = lang.toLowerCase().startsWith("ja") ? TEXTS.ja : TEXTS.en;
document.documentElement.lang = T === TEXTS.ja ? "ja" : "en";
for (const el of document.querySelectorAll("[data-text]")) el.textContent = T[el.dataset.text];

const SET_DIR = "/set";
const RUN_DIR = "/run";
const cp932 = new TextDecoder("shift_jis");

const status = document.getElementById("status");
const report = document.getElementById("report");
const input = document.getElementById("files");
let core = null;
let urls = [];

// ---- Building the report --------------------------------------------------

function el(tag, props = {}, ...children) {
  const node = document.createElement(tag);
  for (const [k, v] of Object.entries(props)) {
    if (k === "class") node.className = v;
    else if (k === "text") node.textContent = v;
    else node.setAttribute(k, v);
  }
  for (const c of children) if (c !== null && c !== undefined) node.append(c);
  return node;
}

function section(title, ...children) {
  return el("section", {}, el("h2", { text: title }), ...children);
}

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
  return t;
}

function fromHex(hex) {
  const bytes = new Uint8Array(hex.length / 2);
  for (let i = 0; i < bytes.length; ++i) bytes[i] = parseInt(hex.substr(i * 2, 2), 16);
  return bytes;
}

function baseName(path) {
  return path.slice(path.lastIndexOf("/") + 1);
}

// The module's words name files by their place in its file system; the
// user knows them by name alone.
function local(text) {
  return String(text).replaceAll(SET_DIR + "/", "");
}

// ---- The module's calls ---------------------------------------------------

function call(name, ...args) {
  const code = core.ccall(name, "number", args.map(() => "string"), args);
  const read = (p) => (core.FS.analyzePath(p).exists ? core.FS.readFile(p, { encoding: "utf8" }) : "");
  return { code, out: read(RUN_DIR + "/out"), err: read(RUN_DIR + "/err").trim() };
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

function emptyDir(dir) {
  if (!core.FS.analyzePath(dir).exists) {
    core.FS.mkdir(dir);
    return;
  }
  for (const name of core.FS.readdir(dir)) if (name !== "." && name !== "..") core.FS.unlink(dir + "/" + name);
}

function download(id, label, hint, bytes, name, type) {
  const url = URL.createObjectURL(new Blob([bytes], { type }));
  urls.push(url);
  const a = el("a", { id, href: url, download: name, text: label });
  return el("li", {}, a, ` (${name}, ${bytes.length.toLocaleString()} bytes${hint ? "; " + hint : ""})`);
}

// ---- What is shown ----------------------------------------------------------

function formatSection(words, fmt) {
  const parts = [el("p", { id: "format-name", text: words })];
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

// The diskette's files; for a salvaged image (salvage: its report) with
// what each lost, as the salvage's own walk of the FAT says.
// What info says of the set itself, each line only when its document has
// it (older documents name fewer).
function setSection(info) {
  const rows = [];
  if (info.set_time) rows.push([T.setTime, info.set_time]);
  if (info.key !== undefined && info.key !== null) rows.push([T.key, "0x" + Number(info.key).toString(16).toUpperCase().padStart(4, "0")]);
  if (info.blocks !== undefined && info.blocks !== null) rows.push([T.blocks, String(info.blocks)]);
  if (info.image_bytes && info.stored_bytes)
    rows.push([T.stored, T.storedIn(info.image_bytes, info.stored_bytes)]);
  if (rows.length === 0) return null;
  const dl = el("dl", { id: "set", class: "facts" });
  for (const [k, v] of rows) dl.append(el("dt", { text: k }), el("dd", { text: v }));
  return section(T.set, dl);
}

function listingSection(contents, salvage) {
  const title = salvage ? T.listingSalvaged : T.listing;
  if (!contents) return null;
  if (!contents.fat) return section(title, el("p", { text: T.noFat + (contents.fat_problem || "") }));
  const entries = contents.fat.entries || [];
  if (entries.length === 0) return section(title, el("p", { text: T.noFiles }));
  const hit = new Map(((salvage && salvage.fat && salvage.fat.files_hit) || []).map((h) => [h.path, h]));
  const rows = entries.map((e) => {
    const row = [e.path + (e.directory ? "/" : ""), e.directory ? T.directory : e.size, e.written || ""];
    if (salvage) {
      const h = hit.get(e.path);
      row.push(el("span", { class: "state-" + (h ? "damaged" : "ok"), text: h ? T[h.state] : T.good }));
    }
    return row;
  });
  const headers = salvage ? [T.path, T.size, T.written, T.state] : [T.path, T.size, T.written];
  const parts = [table(title, headers, rows, "listing")];
  if (contents.fat_notes && contents.fat_notes.length) parts.push(el("ul", {}, ...contents.fat_notes.map((n) => el("li", { text: n }))));
  return section(title + ` (${contents.fat.type})`, ...parts);
}

function textsSection(contents) {
  if (!contents || contents.prolog === null) return section(T.prolog + " / " + T.epilog, el("p", { text: T.noScript }));
  const show = (texts, id) =>
    el("pre", { id, text: texts.length ? texts.map((h) => cp932.decode(fromHex(h))).join("\n") : T.noText });
  return el(
    "div",
    {},
    section(T.prolog, show(contents.prolog, "prolog")),
    section(T.epilog, show(contents.epilog, "epilog")),
  );
}

function targetSection(mformat) {
  if (!mformat) return section(T.target, el("p", { text: T.noTarget }));
  return section(T.target, el("p", { text: T.targetHint }), el("pre", {}, el("code", { id: "mformat", text: mformat })));
}

function drawSectorMap(canvas, salvage) {
  const total = salvage.sectors.total;
  const states = new Uint8Array(total); // 0 good, 1 suspect, 2 lost
  for (const b of salvage.bad_sectors) if (b.lba < total) states[b.lba] = b.state === "lost" ? 2 : 1;
  const columns = Math.min(total, 72);
  const cell = Math.max(3, Math.floor(576 / columns));
  const rows = Math.ceil(total / columns);
  canvas.width = columns * cell;
  canvas.height = rows * cell;
  const g = canvas.getContext("2d");
  // The map's colours are the legend's, from the stylesheet.
  const css = getComputedStyle(document.documentElement);
  const fill = ["--good", "--suspect", "--lost"].map((v) => css.getPropertyValue(v).trim());
  for (let i = 0; i < total; ++i) {
    g.fillStyle = fill[states[i]];
    g.fillRect((i % columns) * cell, Math.floor(i / columns) * cell, cell - (cell > 3 ? 1 : 0), cell - (cell > 3 ? 1 : 0));
  }
}

function salvageSection(salvage, text) {
  const s = salvage.sectors;
  const canvas = el("canvas", { id: "sector-map", role: "img", "aria-label": T.mapLabel(s) });
  drawSectorMap(canvas, salvage);
  const legend = el(
    "ul",
    { class: "legend" },
    ...["good", "suspect", "lost"].map((k) =>
      el("li", {}, el("span", { class: "swatch swatch-" + k }), `${T[k]}: ${s[k]}`),
    ),
  );
  const fat = salvage.fat;
  const hit = fat ? fat.files_hit : [];
  const hitList = el(
    "ul",
    { id: "files-hit" },
    ...(hit.length ? hit.map((h) => el("li", { text: `${h.path}${h.directory ? "/" : ""}: ${T[h.state]}, ${h.lost + h.suspect} / ${h.sectors}` })) : [el("li", { text: T.none })]),
  );
  const beside = el("div", { class: "beside" }, el("h3", { text: T.filesHit }), hitList);
  if (fat) beside.append(el("h3", { text: T.filesWhole }), el("ul", { id: "files-whole" }, ...(fat.files_whole.length ? fat.files_whole.map((p) => el("li", { text: p })) : [el("li", { text: T.none })])));
  const map = el("figure", { class: "map" }, el("div", {}, canvas, legend), beside);
  const parts = [el("p", { id: "salvage-summary", text: T.salvageSummary(s) }), el("h3", { text: T.sectorMap }), map];
  if (salvage.stream_damage.length)
    parts.push(
      el("h3", { text: T.streamDamage }),
      el("ul", {}, ...salvage.stream_damage.map((d) => el("li", { text: `${T[d.state]}: ${d.start}–${d.end - 1} (${d.file ? baseName(d.file) : "?"} @ ${d.offset})` }))),
    );
  if (salvage.bad_sectors.length) {
    const rows = salvage.bad_sectors.slice(0, 500).map((b) => [b.lba, `${b.cylinder}.${b.head}.${b.sector}`, T[b.state], b.holds || ""]);
    parts.push(el("details", {}, el("summary", { text: `${T.badSectors} (${salvage.bad_sectors.length})` }), table(T.badSectors, [T.lba, T.chs, T.state, T.holds], rows, "bad-sectors")));
  }
  if (salvage.notes.length) parts.push(el("ul", {}, ...salvage.notes.map((n) => el("li", { text: n }))));
  if (text) parts.push(el("details", {}, el("summary", { text: T.salvageText }), el("pre", { id: "salvage-report", text })));
  return section(T.salvage, ...parts);
}

function checkSection(rows) {
  return section(
    T.check,
    table(
      T.check,
      [T.number, T.file, T.size, T.state, T.reason],
      rows.map((r) => [r.number, r.name, r.size, el("span", { class: "state-" + r.stateClass, text: r.state }), r.reason]),
      "check",
    ),
  );
}

function notesSection(notes) {
  return notes && notes.length ? section(T.notes, el("ul", { id: "notes" }, ...notes.map((n) => el("li", { text: n })))) : null;
}

function finish(state, headline, ...parts) {
  report.replaceChildren(el("p", { id: "verdict", class: "verdict-" + state, text: headline }), ...parts.filter(Boolean));
  report.dataset.state = state;
  // The status is what a screen reader announces; the report is read at will.
  status.textContent = T.done + " " + headline;
}

// ---- One set ------------------------------------------------------------------

async function openFiles(fileList) {
  // One file of each name: the page's folder, like the set's, holds one.
  const byName = new Map();
  for (const f of Array.from(fileList)) byName.set(baseName(f.name), f);
  const files = Array.from(byName.values());
  if (files.length === 0) return;
  for (const u of urls) URL.revokeObjectURL(u);
  urls = [];
  delete report.dataset.state;
  report.replaceChildren();
  status.textContent = T.reading;
  const started = performance.now();
  emptyDir(SET_DIR);
  emptyDir(RUN_DIR);
  for (const f of files) core.FS.writeFile(SET_DIR + "/" + baseName(f.name), new Uint8Array(await f.arrayBuffer()));
  // Let the status show before the work starts.
  await new Promise((resolve) => setTimeout(resolve, 0));

  // File 1 is the one whose header says so; the companions are then found
  // by the program's own naming rule, in any case.
  const probes = files.map((f) => ({ name: baseName(f.name), size: f.size, ...call("diskpack_web_probe", SET_DIR + "/" + baseName(f.name)) }));
  const first = probes.find((p) => p.code === 0);
  if (!first) {
    finish(
      "not-a-set",
      T.stateNotASet,
      checkSection(probes.map((p, i) => ({ number: i + 1, name: p.name, size: p.size, state: T.notFile1, stateClass: "damaged", reason: local(p.err) }))),
    );
    report.dataset.ms = String(Math.round(performance.now() - started));
    return;
  }
  const others = probes.filter((p) => p.code === 0 && p !== first).map((p) => p.name);
  const program = SET_DIR + "/" + first.name;
  const stem = first.name.replace(/\.[^.]*$/, "");
  const info = callJson("diskpack_web_info", program);
  const shown = (path) => baseName(path || "");
  if (info.json && info.json.ok) {
    const image = RUN_DIR + "/image.img";
    const extracted = call("diskpack_web_extract", program, image);
    const contents = callJson("diskpack_web_contents", program, image).json;
    const rows = info.json.files.map((f) => ({ number: f.number, name: shown(f.name), size: f.size, state: T.ok, stateClass: "ok", reason: "" }));
    const downloads = [];
    if (extracted.code === 0)
      downloads.push(download("download-image", T.downloadImage, T.imageHint, core.FS.readFile(image), stem + ".img", "application/octet-stream"));
    finish(
      "ok",
      T.stateOk,
      checkSection(rows),
      setSection(info.json),
      formatSection(contents ? contents.format : "", info.json.format),
      listingSection(contents, null),
      textsSection(contents),
      targetSection(info.json.mformat),
      notesSection(
        info.json.notes
          .concat(extracted.code === 0 ? [] : [extracted.err], others.length ? [T.otherSets(first.name, others)] : [])
          .map(local),
      ),
      section(T.downloads, el("ul", {}, ...downloads)),
    );
  } else {
    const image = RUN_DIR + "/salvage.img";
    // By its name alone, from its own folder, as a user at a terminal in
    // that folder names it: the report then says "MKDISK", not a path of
    // the page's.
    core.FS.chdir(SET_DIR);
    const salvage = callJson("diskpack_web_salvage", first.name, image);
    const textReport = call("diskpack_web_salvage_report", first.name);
    core.FS.chdir("/");
    const problems = (info.json && info.json.problems.map((p) => p.text)) || [info.err];
    const s = salvage.json;
    if (!s || !s.salvaged) {
      finish(
        "damaged",
        T.stateDamaged,
        checkSection([{ number: 1, name: first.name, size: first.size, state: T.damaged, stateClass: "damaged", reason: local(problems.join("; ")) }]),
        section(T.salvage, el("p", { text: T.notSalvaged + local((s && s.reason) || salvage.err) })),
      );
    } else {
      const contents = callJson("diskpack_web_contents", "", image).json;
      const rows = s.set_files.map((f) => ({
        number: f.number,
        name: shown(f.name),
        size: f.present ? f.size : "",
        state: !f.present ? T.missing : f.problems.length ? T.damaged : T.ok,
        stateClass: f.present && !f.problems.length ? "ok" : "damaged",
        reason: local(f.problems.map((p) => p.text).join("; ")),
      }));
      const reportBytes = new TextEncoder().encode(salvage.out);
      const textBytes = new TextEncoder().encode(textReport.out);
      finish(
        "damaged",
        T.stateDamaged,
        el("p", { id: "reason", text: local(problems.join("; ")) }),
        checkSection(rows),
        formatSection(contents ? contents.format : s.format.words, null),
        salvageSection(s, textReport.out),
        listingSection(contents, s),
        textsSection(null),
        section(
          T.downloads,
          el(
            "ul",
            {},
            download("download-salvage", T.downloadSalvage, T.salvageHint, core.FS.readFile(image), stem + "-salvaged.img", "application/octet-stream"),
            download("download-salvage-report-text", T.downloadSalvageText, "", textBytes, stem + "-salvage.txt", "text/plain"),
            download("download-salvage-report", T.downloadSalvageReport, "", reportBytes, stem + "-salvage.json", "application/json"),
          ),
        ),
      );
    }
  }
  report.dataset.ms = String(Math.round(performance.now() - started));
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
  if (core && e.dataTransfer) openFiles(e.dataTransfer.files);
});

try {
  input.disabled = true;
  core = await DiskpackCore();
  input.disabled = false;
  status.textContent = T.ready;
  document.body.dataset.ready = "true";
} catch (e) {
  status.textContent = T.failedLoad + e;
}
