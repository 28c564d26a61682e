// The real supabase-js client, configured as the page configures it.
import { createClient } from '@supabase/supabase-js';
import ws from 'ws';

export function makeClient(server, key = server.key) {
  return createClient(server.url, key, {
    auth: { persistSession: false, autoRefreshToken: false, detectSessionInUrl: false },
    realtime: { transport: ws },
  });
}

let counter = 0;
export function uniqueEmail(tag = 'user') {
  counter += 1;
  return `${tag}.${process.pid}.${Date.now()}.${counter}@example.com`;
}

export const GOOD_PASSWORD = 'correct horse battery';
