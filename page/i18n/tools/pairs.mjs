// Finds the text pairs of the page: every localize("French", "English") call.
//   scan_pairs(source, file)   → { pairs: [{french, english, file, line}], problems: [text] }
//   collect_pairs(page_dir)    → the same over every page/**/*.ts, files in path order
//
// The compiler's own scanner reads the literals, so escapes, line breaks, comments and
// templates are understood exactly as the page build understands them. A call whose two
// arguments are not plain literals is a problem: its texts could never reach the catalogue.
import { readdirSync, readFileSync } from "node:fs";
import { join, relative, sep } from "node:path";
import { createScanner, SyntaxKind as K } from "typescript/unstable/ast";

export const PAIR_FUNCTION = "localize";

const LITERAL_KINDS = new Set([K.StringLiteral, K.NoSubstitutionTemplateLiteral]);

// After these tokens a "/" divides; anywhere else it opens a regular expression.
const ENDS_EXPRESSION = new Set([
  K.Identifier, K.PrivateIdentifier, K.NumericLiteral, K.BigIntLiteral, K.StringLiteral,
  K.NoSubstitutionTemplateLiteral, K.TemplateTail, K.RegularExpressionLiteral,
  K.CloseParenToken, K.CloseBracketToken, K.CloseBraceToken,
  K.ThisKeyword, K.SuperKeyword, K.NullKeyword, K.TrueKeyword, K.FalseKeyword,
  K.PlusPlusToken, K.MinusMinusToken,
]);

function* tokens(source) {
  const scanner = createScanner(true, 0, source);
  const braces = []; // "template" for a ${ … } substitution, "block" for any other {
  let previous = K.Unknown;
  for (let kind = scanner.scan(); kind !== K.EndOfFile; kind = scanner.scan()) {
    if ((kind === K.SlashToken || kind === K.SlashEqualsToken) && !ENDS_EXPRESSION.has(previous)) {
      kind = scanner.reScanSlashToken();
    } else if (kind === K.CloseBraceToken && braces.at(-1) === "template") {
      braces.pop();
      kind = scanner.reScanTemplateToken(false);
    } else if (kind === K.CloseBraceToken) {
      braces.pop();
    }
    if (kind === K.OpenBraceToken) braces.push("block");
    if (kind === K.TemplateHead || kind === K.TemplateMiddle) braces.push("template");
    yield { kind, start: scanner.getTokenStart(), value: scanner.getTokenValue() };
    previous = kind;
  }
}

const line_of = (source, offset) => {
  let line = 1;
  for (let i = source.indexOf("\n"); i !== -1 && i < offset; i = source.indexOf("\n", i + 1)) line += 1;
  return line;
};

export function scan_pairs(source, file = "<source>") {
  const list = [...tokens(source)];
  const pairs = [];
  const problems = [];
  for (let i = 0; i < list.length; i += 1) {
    const token = list[i];
    if (token.kind !== K.Identifier || token.value !== PAIR_FUNCTION) continue;
    if (list[i + 1]?.kind !== K.OpenParenToken) continue;
    if (list[i - 1]?.kind === K.FunctionKeyword) continue;
    const line = line_of(source, token.start);
    const [french, comma, english] = [list[i + 2], list[i + 3], list[i + 4]];
    const after = list[i + 5]?.kind === K.CommaToken ? list[i + 6] : list[i + 5];
    const literal = (t) => t !== undefined && LITERAL_KINDS.has(t.kind);
    if (!literal(french) || comma?.kind !== K.CommaToken || !literal(english) || after?.kind !== K.CloseParenToken) {
      problems.push(`${file}:${line}: ${PAIR_FUNCTION}() takes two literal texts, French then English`);
      continue;
    }
    if (english.value === "" || french.value === "") {
      problems.push(`${file}:${line}: ${PAIR_FUNCTION}() with an empty text`);
      continue;
    }
    pairs.push({ french: french.value, english: english.value, file, line });
  }
  return { pairs, problems };
}

const source_files = (dir) =>
  readdirSync(dir, { withFileTypes: true, recursive: true })
    .filter((entry) => entry.isFile() && entry.name.endsWith(".ts"))
    .map((entry) => join(entry.parentPath ?? entry.path, entry.name))
    .filter((path) => !path.split(sep).includes("node_modules"));

// Path order (not directory-walk order) keeps the catalogue identical on every machine.
export function collect_pairs(page_dir, label_root = page_dir) {
  const files = source_files(page_dir)
    .map((path) => ({ path, name: relative(label_root, path).split(sep).join("/") }))
    .sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0));
  const pairs = [];
  const problems = [];
  for (const { path, name } of files) {
    const found = scan_pairs(readFileSync(path, "utf8"), name);
    pairs.push(...found.pairs);
    problems.push(...found.problems);
  }
  return { pairs, problems, files: files.length };
}
