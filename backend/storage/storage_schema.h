// Stored objects on PostgreSQL: one row per object, its bytes in a large
// object. A row replaced or deleted unlinks its large object in the same
// transaction, so that none is left behind. On SQLite objects stay files in
// the data folder and the version changes nothing.
#pragma once

#include <array>
#include <string_view>

#include "backend/db/migrations.h"

namespace calvora::storage {

inline constexpr std::string_view kStorageSqliteSchema = "-- objects are files under storage/ in the data folder";

inline constexpr std::string_view kStoragePostgresSchema = R"sql(
CREATE TABLE storage_objects (
  bucket TEXT NOT NULL,
  name TEXT NOT NULL,
  content OID NOT NULL,
  size BIGINT NOT NULL CHECK (size >= 0),
  modified_us BIGINT NOT NULL,
  PRIMARY KEY (bucket, name)
);
CREATE FUNCTION storage_objects_unlink() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  IF TG_OP = 'DELETE' OR OLD.content <> NEW.content THEN
    PERFORM lo_unlink(OLD.content);
  END IF;
  RETURN NULL;
END;
$$;
CREATE TRIGGER storage_objects_unlink AFTER UPDATE OR DELETE ON storage_objects
  FOR EACH ROW EXECUTE FUNCTION storage_objects_unlink();
)sql";

inline constexpr std::array<db::Migration, 1> kStorageMigrations{{
    {15, "stored objects", kStorageSqliteSchema, kStoragePostgresSchema},
}};

}  // namespace calvora::storage
