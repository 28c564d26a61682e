// Fixture servers standing in for the public company registries: kept with the backend tests,
// re-exported here under the names the browser journeys use.
//   start_registry_servers()  → { env, requests, stop(), … }
//   load_fixtures(folder)     → [{ method, path, query, body, status, headers, reply }]
export { FIXTURES_DIR, load_fixtures, start_registry_servers } from "../../../backend/registry_servers.mjs";
