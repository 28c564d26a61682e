// The translation catalogue, one table per language, embedded in the page script.
//   TABLES                 language code → the table as written in catalog/<code>.json
//   translation_in(code, english)   the non-empty translation, or undefined
//   is_text_of(code, text)          text is a non-empty value of that language's table
//   is_english_key(text), english_key_of_french(text)
//
// Tables are read through Maps: a text such as "constructor" must never resolve to
// something inherited from Object.prototype.
import en from "./catalog/en.json";
import fr from "./catalog/fr.json";
import pl from "./catalog/pl.json";
import de from "./catalog/de.json";
import es from "./catalog/es.json";
import it from "./catalog/it.json";
import pt from "./catalog/pt.json";
import nl from "./catalog/nl.json";
import ar from "./catalog/ar.json";
import tr from "./catalog/tr.json";
import ru from "./catalog/ru.json";
import uk from "./catalog/uk.json";
import zh from "./catalog/zh.json";
import ja from "./catalog/ja.json";
import ko from "./catalog/ko.json";
import hi from "./catalog/hi.json";
import id from "./catalog/id.json";
import vi from "./catalog/vi.json";
import th from "./catalog/th.json";
import cs from "./catalog/cs.json";
import sk from "./catalog/sk.json";
import hu from "./catalog/hu.json";
import ro from "./catalog/ro.json";
import bg from "./catalog/bg.json";
import el from "./catalog/el.json";
import sv from "./catalog/sv.json";
import da from "./catalog/da.json";
import fi from "./catalog/fi.json";
import nb from "./catalog/nb.json";
import hr from "./catalog/hr.json";
import he from "./catalog/he.json";
import fa from "./catalog/fa.json";

type RawTable = Readonly<Record<string, string>>;

export const TABLES: Readonly<Record<string, RawTable>> = {
  en, fr, pl, de, es, it, pt, nl, ar, tr, ru, uk, zh, ja, ko, hi, id, vi, th, cs, sk, hu, ro, bg, el, sv, da, fi, nb, hr, he, fa,
};

interface Table {
  readonly translations: ReadonlyMap<string, string>;
  readonly texts: ReadonlySet<string>;
}

const prepared = new Map<string, Table>();

function table_of(code: string): Table {
  let table = prepared.get(code);
  if (!table) {
    const entries = Object.entries(TABLES[code] ?? {}).filter(([, text]) => text !== "");
    table = { translations: new Map(entries), texts: new Set(entries.map(([, text]) => text)) };
    prepared.set(code, table);
  }
  return table;
}

export const translation_in = (code: string, english: string): string | undefined =>
  table_of(code).translations.get(english);

export const is_text_of = (code: string, text: string): boolean => table_of(code).texts.has(text);

export const is_english_key = (text: string): boolean => table_of("en").translations.has(text);

// Built on first use, then kept: later keys overwrite earlier ones, so of two keys sharing
// a French text the later in catalogue order wins.
let reverse_french: ReadonlyMap<string, string> | null = null;

export const english_key_of_french = (text: string): string | undefined =>
  (reverse_french ??= new Map(
    Object.entries(TABLES.fr ?? {})
      .filter(([, french]) => french !== "")
      .map(([english, french]) => [french, english]),
  )).get(text);
