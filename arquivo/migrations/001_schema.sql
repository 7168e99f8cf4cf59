-- The plant's archive. Applied once, in a transaction, by zuno-arquivo at start.

-- Where each station's chain stands: every line up to (journal, line), and of every
-- earlier journal, is committed; seq and code are the chain's last entry.
CREATE TABLE stations (
  id serial PRIMARY KEY,
  name text NOT NULL UNIQUE,
  first_seen timestamptz NOT NULL DEFAULT now(),
  journal text,
  line bigint NOT NULL DEFAULT 0,
  seq bigint NOT NULL DEFAULT 0,
  code text
);

CREATE TABLE controllers (
  station_id int NOT NULL REFERENCES stations,
  slot smallint NOT NULL,
  model text NOT NULL,
  first_seen timestamptz NOT NULL,
  last_seen timestamptz NOT NULL,
  PRIMARY KEY (station_id, slot, model)
);

-- Every journal line verbatim, with its parsed columns. sound = false: a finding names it
-- (a break of the chain, a line of no grammar, a chain begun past its first entry).
CREATE TABLE events (
  station_id int NOT NULL REFERENCES stations,
  journal text NOT NULL,
  line bigint NOT NULL,
  text text NOT NULL,
  code text,
  seq bigint,
  time timestamptz,
  event text,
  subject text,
  slot smallint,
  model text,
  details text,
  sound boolean NOT NULL,
  archived_at timestamptz NOT NULL DEFAULT now(),
  PRIMARY KEY (station_id, journal, line)
);
CREATE INDEX events_time ON events (station_id, time);
CREATE INDEX events_seq ON events (station_id, seq);

-- One row a minute record, the values in the units the numeric report shows; values of
-- other names or units in "other". Partitions by month, made as records arrive.
CREATE TABLE records (
  station_id int NOT NULL,
  journal text NOT NULL,
  line bigint NOT NULL,
  minute timestamptz NOT NULL,
  file text NOT NULL,
  number int NOT NULL,
  slot smallint NOT NULL,
  model text NOT NULL,
  t1_c double precision,
  t2_c double precision,
  t3_c double precision,
  t4_c double precision,
  t5_c double precision,
  t6_c double precision,
  t7_c double precision,
  pext_bar double precision,
  pint_bar double precision,
  ur_pct double precision,
  other jsonb,
  PRIMARY KEY (station_id, journal, line, minute)
) PARTITION BY RANGE (minute);
CREATE INDEX records_file ON records (station_id, file, number);

-- A data file's header as its "registro gravado" line carried it.
CREATE TABLE data_files (
  station_id int NOT NULL REFERENCES stations,
  file text NOT NULL,
  journal text NOT NULL,
  line bigint NOT NULL,
  slot smallint NOT NULL,
  model text NOT NULL,
  header_code smallint NOT NULL,
  lot text,
  created timestamptz,
  PRIMARY KEY (station_id, journal, line)
);
CREATE INDEX data_files_name ON data_files (station_id, file);

-- A cycle from its "início de ciclo" to its "fim de ciclo"; a start or end the trail
-- does not hold is null. silences: each "sem comunicação entre" span as written.
CREATE TABLE cycles (
  id bigserial PRIMARY KEY,
  station_id int NOT NULL REFERENCES stations,
  slot smallint NOT NULL,
  model text,
  start_journal text,
  start_line bigint,
  started_at timestamptz,
  end_journal text,
  end_line bigint,
  ended_at timestamptz,
  outcome text,
  data_file text,
  data_file_bytes bigint,
  data_file_sha256 text,
  silences text[] NOT NULL DEFAULT '{}',
  UNIQUE (station_id, start_journal, start_line),
  UNIQUE (station_id, end_journal, end_line)
);
CREATE INDEX cycles_open ON cycles (station_id, slot) WHERE end_line IS NULL;

-- What the archiver refused or could not vouch for. kind: quebra (the chain breaks),
-- repetida (a line again with another text), lacuna (lines missing before it; resolved
-- when they come), ilegível (a line of no grammar), incompleto (a chain begun past its
-- first entry), estação (a payload naming another station than its topic), versão,
-- malformada.
CREATE TABLE findings (
  id bigserial PRIMARY KEY,
  found_at timestamptz NOT NULL DEFAULT now(),
  station text,
  journal text,
  line bigint,
  kind text NOT NULL,
  reason text NOT NULL,
  text text,
  resolved_at timestamptz
);
-- The same finding sent again is kept once.
CREATE UNIQUE INDEX findings_once ON findings (kind, station, journal, line, md5(coalesce(text, '')))
  NULLS NOT DISTINCT WHERE resolved_at IS NULL;
