-- The table the program expects. The program never creates it: scripts/run.sh and the tests do.
CREATE TABLE IF NOT EXISTS obserwacje (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  aavsocode TEXT,
  ut TEXT,
  jd TEXT,
  starname TEXT,
  mag TEXT,
  por1 TEXT,
  por2 TEXT,
  mapa TEXT,
  komkod TEXT,
  uwagi TEXT
);
