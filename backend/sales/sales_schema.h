// Licence sales from quote to invoice: the transfer receipts, the sales (one
// row per activation request, written step by step so that an interrupted
// activation resumes), running totals per reseller (scope = its user id) and
// for everyone (scope '*') so that lists and quotes never add up whole
// tables, and the gap-free yearly invoice sequence.
#pragma once

#include <array>
#include <string_view>

#include "backend/db/migrations.h"

namespace calvora::sales {

inline constexpr std::string_view kSalesSchema = R"sql(
CREATE TABLE cv_reseller_proofs (
  id TEXT PRIMARY KEY,
  reseller_id TEXT NOT NULL REFERENCES auth_users(id) ON DELETE CASCADE,
  digest TEXT NOT NULL,
  content_type TEXT NOT NULL,
  size INTEGER NOT NULL,
  object_path TEXT NOT NULL,
  sale_id TEXT,
  created_at TEXT NOT NULL,
  UNIQUE (reseller_id, digest)
);
CREATE INDEX cv_reseller_proofs_created ON cv_reseller_proofs(reseller_id, created_at);
CREATE TABLE cv_reseller_sales (
  id TEXT PRIMARY KEY,
  reseller_id TEXT NOT NULL REFERENCES auth_users(id),
  request_digest TEXT NOT NULL,
  customer_user_id TEXT,
  first_name TEXT NOT NULL,
  last_name TEXT NOT NULL,
  email TEXT NOT NULL,
  plan TEXT NOT NULL,
  kind TEXT NOT NULL CHECK (kind IN ('new', 'renewal', 'upgrade')),
  status TEXT NOT NULL DEFAULT 'processing' CHECK (status IN ('processing', 'active')),
  payment_status TEXT NOT NULL DEFAULT 'proof_received'
    CHECK (payment_status IN ('proof_received', 'received', 'disputed')),
  step TEXT NOT NULL DEFAULT 'recorded',
  invoice_no TEXT UNIQUE,
  invoice_object TEXT,
  pricing TEXT NOT NULL,
  public_cents INTEGER NOT NULL,
  net_cents INTEGER NOT NULL,
  total_cents INTEGER NOT NULL,
  public_excl_vat_cents INTEGER NOT NULL,
  accepted_at TEXT NOT NULL,
  activated_at TEXT,
  company_snapshot TEXT NOT NULL,
  license_payload TEXT NOT NULL DEFAULT '{}',
  licence_basis TEXT NOT NULL DEFAULT '{}',
  credential_until TEXT,
  transfer_date TEXT NOT NULL,
  transfer_reference TEXT,
  declaration TEXT NOT NULL,
  terms_version TEXT NOT NULL,
  language TEXT NOT NULL DEFAULT 'en',
  proof_id TEXT NOT NULL UNIQUE REFERENCES cv_reseller_proofs(id),
  last_error TEXT,
  team_mail_id TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE INDEX cv_reseller_sales_reseller ON cv_reseller_sales(reseller_id, created_at, id);
CREATE INDEX cv_reseller_sales_created ON cv_reseller_sales(created_at, id);
CREATE INDEX cv_reseller_sales_email ON cv_reseller_sales(email, status);
CREATE TABLE cv_reseller_sales_totals (
  scope TEXT PRIMARY KEY,
  recorded INTEGER NOT NULL DEFAULT 0,
  active INTEGER NOT NULL DEFAULT 0,
  public_cents INTEGER NOT NULL DEFAULT 0,
  net_cents INTEGER NOT NULL DEFAULT 0,
  total_cents INTEGER NOT NULL DEFAULT 0,
  unreconciled INTEGER NOT NULL DEFAULT 0,
  open_cents INTEGER NOT NULL DEFAULT 0,
  public_excl_vat_cents INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE cv_invoice_sequences (
  year INTEGER PRIMARY KEY,
  last_number INTEGER NOT NULL
);
)sql";

// A revision per reseller (scope = its user id) and for everyone ('*') that
// every change of a sale row or of a running total moves on, whoever writes it
// (this server, another process, a repair by hand): a page of sales built at
// one revision is still the page while the revision stands.
inline constexpr std::string_view kSalesRevisionSchema = R"sql(
CREATE TABLE cv_reseller_sales_revisions (
  scope TEXT PRIMARY KEY,
  revision INTEGER NOT NULL
);
CREATE TRIGGER cv_reseller_sales_revise_insert AFTER INSERT ON cv_reseller_sales BEGIN
  INSERT INTO cv_reseller_sales_revisions (scope, revision) VALUES (NEW.reseller_id, 1), ('*', 1)
    ON CONFLICT (scope) DO UPDATE SET revision = revision + 1;
END;
CREATE TRIGGER cv_reseller_sales_revise_update AFTER UPDATE ON cv_reseller_sales BEGIN
  INSERT INTO cv_reseller_sales_revisions (scope, revision) VALUES (OLD.reseller_id, 1), (NEW.reseller_id, 1), ('*', 1)
    ON CONFLICT (scope) DO UPDATE SET revision = revision + 1;
END;
CREATE TRIGGER cv_reseller_sales_revise_delete AFTER DELETE ON cv_reseller_sales BEGIN
  INSERT INTO cv_reseller_sales_revisions (scope, revision) VALUES (OLD.reseller_id, 1), ('*', 1)
    ON CONFLICT (scope) DO UPDATE SET revision = revision + 1;
END;
CREATE TRIGGER cv_reseller_sales_totals_revise_insert AFTER INSERT ON cv_reseller_sales_totals BEGIN
  INSERT INTO cv_reseller_sales_revisions (scope, revision) VALUES (NEW.scope, 1)
    ON CONFLICT (scope) DO UPDATE SET revision = revision + 1;
END;
CREATE TRIGGER cv_reseller_sales_totals_revise_update AFTER UPDATE ON cv_reseller_sales_totals BEGIN
  INSERT INTO cv_reseller_sales_revisions (scope, revision) VALUES (OLD.scope, 1), (NEW.scope, 1)
    ON CONFLICT (scope) DO UPDATE SET revision = revision + 1;
END;
CREATE TRIGGER cv_reseller_sales_totals_revise_delete AFTER DELETE ON cv_reseller_sales_totals BEGIN
  INSERT INTO cv_reseller_sales_revisions (scope, revision) VALUES (OLD.scope, 1)
    ON CONFLICT (scope) DO UPDATE SET revision = revision + 1;
END;
)sql";

// The same revisions on PostgreSQL, with one trigger function per table (an
// upsert there may not touch one row twice, so each scope moves on by itself),
// and the JSON check the sale queries use, which PostgreSQL 15 does not have.
inline constexpr std::string_view kSalesRevisionSchemaPostgres = R"sql(
CREATE TABLE cv_reseller_sales_revisions (
  scope TEXT PRIMARY KEY,
  revision INTEGER NOT NULL
);
CREATE FUNCTION cv_revise_sales_scope(moved TEXT) RETURNS void LANGUAGE sql AS $$
  INSERT INTO cv_reseller_sales_revisions AS r (scope, revision) VALUES (moved, 1)
    ON CONFLICT (scope) DO UPDATE SET revision = r.revision + 1;
$$;
CREATE FUNCTION cv_reseller_sales_revise() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  IF TG_OP <> 'INSERT' THEN PERFORM cv_revise_sales_scope(OLD.reseller_id); END IF;
  IF TG_OP <> 'DELETE' THEN PERFORM cv_revise_sales_scope(NEW.reseller_id); END IF;
  PERFORM cv_revise_sales_scope('*');
  RETURN NULL;
END;
$$;
CREATE FUNCTION cv_reseller_sales_totals_revise() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  IF TG_OP <> 'INSERT' THEN PERFORM cv_revise_sales_scope(OLD.scope); END IF;
  IF TG_OP <> 'DELETE' THEN PERFORM cv_revise_sales_scope(NEW.scope); END IF;
  RETURN NULL;
END;
$$;
CREATE TRIGGER cv_reseller_sales_revise AFTER INSERT OR UPDATE OR DELETE ON cv_reseller_sales
  FOR EACH ROW EXECUTE FUNCTION cv_reseller_sales_revise();
CREATE TRIGGER cv_reseller_sales_totals_revise AFTER INSERT OR UPDATE OR DELETE ON cv_reseller_sales_totals
  FOR EACH ROW EXECUTE FUNCTION cv_reseller_sales_totals_revise();
CREATE FUNCTION json_valid(candidate TEXT) RETURNS boolean LANGUAGE plpgsql IMMUTABLE AS $$
BEGIN
  PERFORM CAST(candidate AS json);
  RETURN candidate IS NOT NULL;
EXCEPTION WHEN others THEN
  RETURN false;
END;
$$;
)sql";

// The day an invoice is issued: the day its number is drawn, so that the
// invoice keeps its date however late its PDF is drawn or drawn again.
inline constexpr std::string_view kInvoiceDateSchema = R"sql(
ALTER TABLE cv_reseller_sales ADD COLUMN invoice_date TEXT;
UPDATE cv_reseller_sales SET invoice_date = substr(activated_at, 1, 10) WHERE invoice_no IS NOT NULL;
)sql";

// The place of each sale in the list, oldest first from 1 and without gaps:
// among its reseller's sales (reseller_rank) and among everyone's
// (overall_rank), both in (created_at, id) order. A page of the list, newest
// first, is then a range of ranks below the scope's highest, read through an
// index at the same cost however deep it lies. Triggers keep the ranks in step
// with every writer: a sale recorded now (the newest, the usual case) moves no
// other rank; one slipped in between, removed or moved shifts the ranks after it.
inline constexpr std::string_view kSalesRankSchema = R"sql(
ALTER TABLE cv_reseller_sales ADD COLUMN reseller_rank INTEGER;
ALTER TABLE cv_reseller_sales ADD COLUMN overall_rank INTEGER;
UPDATE cv_reseller_sales SET reseller_rank = ranked.reseller_rank, overall_rank = ranked.overall_rank
  FROM (SELECT id, ROW_NUMBER() OVER (PARTITION BY reseller_id ORDER BY created_at, id) AS reseller_rank,
               ROW_NUMBER() OVER (ORDER BY created_at, id) AS overall_rank
        FROM cv_reseller_sales) AS ranked
  WHERE ranked.id = cv_reseller_sales.id;
CREATE INDEX cv_reseller_sales_reseller_rank ON cv_reseller_sales(reseller_id, reseller_rank);
CREATE INDEX cv_reseller_sales_overall_rank ON cv_reseller_sales(overall_rank);
CREATE TRIGGER cv_reseller_sales_rank_insert AFTER INSERT ON cv_reseller_sales BEGIN
  UPDATE cv_reseller_sales SET reseller_rank = reseller_rank + 1
    WHERE reseller_id = NEW.reseller_id AND created_at >= NEW.created_at AND (created_at, id) > (NEW.created_at, NEW.id);
  UPDATE cv_reseller_sales SET overall_rank = overall_rank + 1
    WHERE created_at >= NEW.created_at AND (created_at, id) > (NEW.created_at, NEW.id);
  UPDATE cv_reseller_sales SET
    reseller_rank = 1 + COALESCE((SELECT reseller_rank FROM cv_reseller_sales
      WHERE reseller_id = NEW.reseller_id AND created_at <= NEW.created_at AND (created_at, id) < (NEW.created_at, NEW.id)
      ORDER BY created_at DESC, id DESC LIMIT 1), 0),
    overall_rank = 1 + COALESCE((SELECT overall_rank FROM cv_reseller_sales
      WHERE created_at <= NEW.created_at AND (created_at, id) < (NEW.created_at, NEW.id) ORDER BY created_at DESC, id DESC LIMIT 1), 0)
    WHERE id = NEW.id;
END;
CREATE TRIGGER cv_reseller_sales_rank_delete AFTER DELETE ON cv_reseller_sales BEGIN
  UPDATE cv_reseller_sales SET reseller_rank = reseller_rank - 1
    WHERE reseller_id = OLD.reseller_id AND reseller_rank > OLD.reseller_rank;
  UPDATE cv_reseller_sales SET overall_rank = overall_rank - 1 WHERE overall_rank > OLD.overall_rank;
END;
CREATE TRIGGER cv_reseller_sales_rank_move AFTER UPDATE OF reseller_id, created_at, id ON cv_reseller_sales
  WHEN OLD.reseller_id IS NOT NEW.reseller_id OR OLD.created_at IS NOT NEW.created_at OR OLD.id IS NOT NEW.id BEGIN
  UPDATE cv_reseller_sales SET reseller_rank = reseller_rank - 1
    WHERE reseller_id = OLD.reseller_id AND reseller_rank > OLD.reseller_rank;
  UPDATE cv_reseller_sales SET overall_rank = overall_rank - 1 WHERE overall_rank > OLD.overall_rank;
  UPDATE cv_reseller_sales SET reseller_rank = reseller_rank + 1
    WHERE reseller_id = NEW.reseller_id AND created_at >= NEW.created_at AND (created_at, id) > (NEW.created_at, NEW.id);
  UPDATE cv_reseller_sales SET overall_rank = overall_rank + 1
    WHERE created_at >= NEW.created_at AND (created_at, id) > (NEW.created_at, NEW.id);
  UPDATE cv_reseller_sales SET
    reseller_rank = 1 + COALESCE((SELECT reseller_rank FROM cv_reseller_sales
      WHERE reseller_id = NEW.reseller_id AND created_at <= NEW.created_at AND (created_at, id) < (NEW.created_at, NEW.id)
      ORDER BY created_at DESC, id DESC LIMIT 1), 0),
    overall_rank = 1 + COALESCE((SELECT overall_rank FROM cv_reseller_sales
      WHERE created_at <= NEW.created_at AND (created_at, id) < (NEW.created_at, NEW.id) ORDER BY created_at DESC, id DESC LIMIT 1), 0)
    WHERE id = NEW.id;
END;
)sql";

// The same ranks on PostgreSQL. Its row triggers run once the statement is
// done, so a sale inserted with others counts only those already placed; a
// removal or a move of order columns, rare, places every sale again once per
// statement.
inline constexpr std::string_view kSalesRankSchemaPostgres = R"sql(
ALTER TABLE cv_reseller_sales ADD COLUMN reseller_rank BIGINT;
ALTER TABLE cv_reseller_sales ADD COLUMN overall_rank BIGINT;
CREATE FUNCTION cv_reseller_sales_rerank() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  UPDATE cv_reseller_sales SET reseller_rank = ranked.reseller_rank, overall_rank = ranked.overall_rank
    FROM (SELECT id, ROW_NUMBER() OVER (PARTITION BY reseller_id ORDER BY created_at, id) AS reseller_rank,
                 ROW_NUMBER() OVER (ORDER BY created_at, id) AS overall_rank
          FROM cv_reseller_sales) AS ranked
    WHERE ranked.id = cv_reseller_sales.id
      AND (cv_reseller_sales.reseller_rank IS DISTINCT FROM ranked.reseller_rank
           OR cv_reseller_sales.overall_rank IS DISTINCT FROM ranked.overall_rank);
  RETURN NULL;
END;
$$;
UPDATE cv_reseller_sales SET reseller_rank = ranked.reseller_rank, overall_rank = ranked.overall_rank
  FROM (SELECT id, ROW_NUMBER() OVER (PARTITION BY reseller_id ORDER BY created_at, id) AS reseller_rank,
               ROW_NUMBER() OVER (ORDER BY created_at, id) AS overall_rank
        FROM cv_reseller_sales) AS ranked
  WHERE ranked.id = cv_reseller_sales.id;
CREATE INDEX cv_reseller_sales_reseller_rank ON cv_reseller_sales(reseller_id, reseller_rank);
CREATE INDEX cv_reseller_sales_overall_rank ON cv_reseller_sales(overall_rank);
CREATE FUNCTION cv_reseller_sales_place() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  UPDATE cv_reseller_sales SET reseller_rank = reseller_rank + 1
    WHERE reseller_id = NEW.reseller_id AND reseller_rank IS NOT NULL AND (created_at, id) > (NEW.created_at, NEW.id);
  UPDATE cv_reseller_sales SET overall_rank = overall_rank + 1
    WHERE overall_rank IS NOT NULL AND (created_at, id) > (NEW.created_at, NEW.id);
  UPDATE cv_reseller_sales SET
    reseller_rank = 1 + COALESCE((SELECT s.reseller_rank FROM cv_reseller_sales s
      WHERE s.reseller_id = NEW.reseller_id AND s.reseller_rank IS NOT NULL AND (s.created_at, s.id) < (NEW.created_at, NEW.id)
      ORDER BY s.created_at DESC, s.id DESC LIMIT 1), 0),
    overall_rank = 1 + COALESCE((SELECT s.overall_rank FROM cv_reseller_sales s
      WHERE s.overall_rank IS NOT NULL AND (s.created_at, s.id) < (NEW.created_at, NEW.id)
      ORDER BY s.created_at DESC, s.id DESC LIMIT 1), 0)
    WHERE id = NEW.id;
  RETURN NULL;
END;
$$;
CREATE TRIGGER cv_reseller_sales_rank_insert AFTER INSERT ON cv_reseller_sales
  FOR EACH ROW EXECUTE FUNCTION cv_reseller_sales_place();
CREATE TRIGGER cv_reseller_sales_rank_delete AFTER DELETE ON cv_reseller_sales
  FOR EACH STATEMENT EXECUTE FUNCTION cv_reseller_sales_rerank();
CREATE TRIGGER cv_reseller_sales_rank_move AFTER UPDATE OF reseller_id, created_at, id ON cv_reseller_sales
  FOR EACH STATEMENT EXECUTE FUNCTION cv_reseller_sales_rerank();
)sql";

inline constexpr std::array<db::Migration, 4> kSalesMigrations{{
    {6, "sales, receipts and invoices", kSalesSchema},
    {7, "revisions of each reseller's sales", kSalesRevisionSchema, kSalesRevisionSchemaPostgres},
    {8, "the issue day of each invoice", kInvoiceDateSchema},
    {14, "the place of each sale in the list", kSalesRankSchema, kSalesRankSchemaPostgres},
}};

}  // namespace calvora::sales
