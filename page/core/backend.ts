// The backend client: created once by the composition root, then reached through backend().
import { createClient, type SupabaseClient } from "@supabase/supabase-js";
import { BACKEND_URL, PUBLISHABLE_KEY } from "./settings";

// Sessions live in memory only, so every start of the application begins signed out.
export const AUTH_OPTIONS = {
  persistSession: false,
  autoRefreshToken: true,
  detectSessionInUrl: false,
} as const;

export function create_backend_client(): SupabaseClient {
  return createClient(BACKEND_URL, PUBLISHABLE_KEY, { auth: AUTH_OPTIONS });
}

let client: SupabaseClient | null = null;

export function use_backend(instance: SupabaseClient | null): void {
  client = instance;
}

export function backend(): SupabaseClient {
  if (!client) throw new Error("The backend client is not created yet.");
  return client;
}
