// A catalogue table that is parsed on its first read. The bundle wraps each language's table
// in one (page/build.mjs): the page's start then only skims the tables of the languages it does
// not show, and keeps none of them in memory.
//   lazy_table(parse)   an object that reads as parse()'s table: own keys, their texts, `in`
type RawTable = Readonly<Record<string, string>>;

export function lazy_table(parse: () => RawTable): RawTable {
  let table: RawTable | null = null;
  const real = (): RawTable => (table ??= parse());
  return new Proxy({} as RawTable, {
    get: (_, key) => Reflect.get(real(), key),
    has: (_, key) => Reflect.has(real(), key),
    ownKeys: () => Reflect.ownKeys(real()),
    getOwnPropertyDescriptor: (_, key) => Reflect.getOwnPropertyDescriptor(real(), key),
  });
}
