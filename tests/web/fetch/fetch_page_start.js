// The page's arguments come from its address: one for each `arg` of the query.
Module["arguments"] = new URLSearchParams(location.search).getAll("arg");
