# Reading and writing hMETIS files.

test_that("the package's own small files read to the right sizes, edges and weights", {
  for (case in hgr_fixtures()) {
    h <- read_hgr(case$file)
    expect_s3_class(h, "velquist_hypergraph")
    expect_identical(n_vertices(h), case$n, label = case$file)
    expect_identical(h$edges, case$edges, label = case$file)
    expect_identical(h$fmt, case$fmt, label = case$file)
    expect_identical(h$edge_weights, case$edge_weights, label = case$file)
    expect_identical(h$vertex_weights, case$vertex_weights, label = case$file)
    # Written back, they read to the same object.
    out <- withr::local_tempfile(fileext = ".hgr")
    expect_identical(read_hgr(write_hgr(h, out)), h, label = case$file)
  }
})

test_that("the sample files read to the right sizes, edges and weights", {
  dir <- hgr_data_dir()
  expected <- list(
    list(file = "star_like_structure.hgr", n = 22L, fmt = 0L,
         edges = c(lapply(2:6, function(v) c(1L, v, v + 11L)), list(c(1L, 7L)),
                   lapply(8:12, function(v) c(7L, v, v + 10L))),
         edge_weights = NULL, vertex_weights = NULL),
    list(file = "weighted_hyperedges_and_hypernodes_hypergraph.hgr", n = 7L, fmt = 11L,
         edges = list(1:2, c(1L, 5L, 6L, 7L), 4:6, 2:4),
         edge_weights = c(2L, 3L, 8L, 7L), vertex_weights = c(5L, 1L, 8L, 7L, 3L, 9L, 3L)),
    list(file = "yaim13_example.hgr", n = 20L, fmt = 0L,
         edges = list(1:2, 1:2, 3:9, 3:9, 10:14, 10:14, 15:20, 15:20,
                      c(9L, 17L), c(12L, 15L), c(14L, 18L)),
         edge_weights = NULL, vertex_weights = NULL)
  )
  for (case in expected) {
    h <- read_hgr(file.path(dir, case$file))
    expect_s3_class(h, "velquist_hypergraph")
    expect_identical(n_vertices(h), case$n, label = case$file)
    expect_identical(n_edges(h), length(case$edges), label = case$file)
    expect_identical(h$edges, case$edges, label = case$file)
    expect_identical(h$fmt, case$fmt, label = case$file)
    expect_identical(h$edge_weights, case$edge_weights, label = case$file)
    expect_identical(h$vertex_weights, case$vertex_weights, label = case$file)
  }
})

test_that("files written back read to an identical object", {
  dir <- hgr_data_dir()
  out <- withr::local_tempdir()
  for (file in list.files(dir, pattern = "[.]hgr$")) {
    h <- read_hgr(file.path(dir, file))
    path <- file.path(out, file)
    expect_identical(write_hgr(h, path), path)
    expect_identical(read_hgr(path), h, label = file)
    # A second round changes nothing more, not even the text.
    again <- file.path(out, paste0("again-", file))
    write_hgr(read_hgr(path), again)
    expect_identical(readLines(again), readLines(path), label = file)
  }
  # The written text: header with fmt, edge weight first, vertex weights last.
  h <- read_hgr(file.path(dir, "weighted_hyperedges_and_hypernodes_hypergraph.hgr"))
  path <- write_hgr(h, file.path(out, "weighted.hgr"))
  expect_snapshot(writeLines(readLines(path)))
})

test_that("the bundled example reads and round-trips", {
  path <- system.file("extdata", "fano.hgr", package = "velquist")
  expect_true(nzchar(path))
  h <- read_hgr(path)
  expect_identical(h$edges, fano()$edges)
  expect_identical(h$fmt, 11L)
  expect_identical(count_indep_exact(h), c(112, 100, 91, 82, 75, 69, 64))
  out <- withr::local_tempfile(fileext = ".hgr")
  write_hgr(h, out)
  expect_identical(read_hgr(out), h)
})

test_that("blank lines, tabs, comments, CRLF and a missing last newline read alike", {
  dir <- withr::local_tempdir()
  plain <- "% a comment\n3 5 1\n1 1 2\n2 2 3 4\n3 5\n"
  variants <- c(
    plain = plain,
    no_final_newline = "% a comment\n3 5 1\n1 1 2\n2 2 3 4\n3 5",
    crlf = gsub("\n", "\r\n", plain, fixed = TRUE),
    tabs = "3\t5\t1\n1\t1 \t2\n2\t2\t3\t4\n3\t5\n",
    blank_lines = "\n% a comment\n\n3 5 1\n\n1 1 2\n   \n2 2 3 4\n\t\n3 5\n\n\n",
    comments_between = "%a\n%b\n3 5 1\n% the edges follow\n1 1 2\n2 2 3 4\n3 5\n%the end\n",
    leading_spaces = "  3 5 1\n  1 1 2\n 2  2   3 4  \n3 5\n",
    unsorted_and_repeated = "3 5 1\n1 2 1\n2 4 3 2 3\n3 5\n",
    cr_only = gsub("\n", "\r", plain, fixed = TRUE),
    gzip = NA,
    gzip_members = NA
  )
  reference <- read_hgr(write_raw(plain, "plain.hgr", dir))
  expect_identical(reference$edges, list(1:2, 2:4, 5L))
  expect_identical(reference$edge_weights, 1:3)
  for (name in names(variants)) {
    if (name == "gzip") {
      path <- file.path(dir, "plain.hgr.gz")
      con <- gzfile(path, "w")
      writeLines(plain, con)
      close(con)
    } else if (name == "gzip_members") {
      # Two gzip members one after the other, as `cat a.gz b.gz` makes.
      path <- file.path(dir, "members.hgr.gz")
      for (part in c("% a comment\n3 5 1\n1 1 2\n2 2 3", " 4\n3 5\n")) {
        con <- gzfile(path, if (file.exists(path)) "ab" else "wb")
        writeBin(charToRaw(part), con)
        close(con)
      }
    } else {
      path <- write_raw(variants[[name]], paste0(name, ".hgr"), dir)
    }
    expect_identical(read_hgr(path), reference, label = name)
    # The file is read in pieces; where they are cut makes no difference,
    # not even in the middle of a number, a CR LF or a comment.
    for (piece in c(1, 2, 5)) {
      withr::with_options(list(velquist.hgr_chunk = piece), {
        expect_identical(read_hgr(path), reference, label = paste(name, "in pieces of", piece))
      })
    }
  }
})

test_that("the weight flag decides what is read", {
  dir <- withr::local_tempdir()
  cases <- list(
    list(text = "2 3\n1 2\n2 3\n", fmt = 0L, ew = NULL, vw = NULL, edges = list(1:2, 2:3)),
    list(text = "2 3 0\n1 2\n2 3\n", fmt = 0L, ew = NULL, vw = NULL, edges = list(1:2, 2:3)),
    list(text = "2 3 1\n7 1 2\n0 2 3\n", fmt = 1L, ew = c(7L, 0L), vw = NULL, edges = list(1:2, 2:3)),
    list(text = "2 3 10\n1 2\n2 3\n4\n5\n6\n", fmt = 10L, ew = NULL, vw = 4:6, edges = list(1:2, 2:3)),
    list(text = "2 3 11\n7 1 2\n8 2 3\n4\n5\n6\n", fmt = 11L, ew = 7:8, vw = 4:6, edges = list(1:2, 2:3)),
    # With edge weights, a line holding a weight alone is an edge without vertices.
    list(text = "2 3 1\n7\n8 2 3\n", fmt = 1L, ew = 7:8, vw = NULL, edges = list(integer(), 2:3)),
    list(text = "0 4\n", fmt = 0L, ew = NULL, vw = NULL, edges = list()),
    list(text = "0 0\n", fmt = 0L, ew = NULL, vw = NULL, edges = list())
  )
  for (i in seq_along(cases)) {
    case <- cases[[i]]
    h <- read_hgr(write_raw(case$text, paste0("case", i, ".hgr"), dir))
    label <- encodeString(case$text)
    expect_identical(h$edges, case$edges, label = label)
    expect_identical(h$fmt, case$fmt, label = label)
    expect_identical(h$edge_weights, case$ew, label = label)
    expect_identical(h$vertex_weights, case$vw, label = label)
    path <- write_hgr(h, file.path(dir, paste0("back", i, ".hgr")))
    expect_identical(read_hgr(path), h, label = label)
  }
})

test_that("malformed files are errors that name the file and the line", {
  dir <- withr::local_tempdir()
  cases <- data.frame(
    name = c("empty", "only_comments", "short_header", "long_header", "word_in_header",
             "negative_count", "bad_fmt", "decimal_fmt", "too_few_edges", "no_edges_at_all",
             "vertex_zero", "vertex_too_large", "negative_vertex", "word_in_edge", "decimal_vertex",
             "exponent_vertex", "vertices_without_room", "word_as_edge_weight",
             "negative_edge_weight", "huge_edge_weight", "too_few_vertex_weights",
             "two_vertex_weights", "word_as_vertex_weight", "extra_edge_line",
             "extra_after_weights", "most_edges_and_weights"),
    text = c("", "% nothing\n%here\n", "% header\n5\n1 2\n", "2 3 1 1\n1 2\n2 3\n",
             "two 3\n1 2\n2 3\n", "-2 3\n1 2\n2 3\n", "2 3 2\n1 2\n2 3\n", "2 3 1.0\n1 1 2\n1 2 3\n",
             "% c\n3 4\n1 2\n\n2 3\n", "2 4\n", "2 3\n1 2\n0 3\n", "2 3\n1 2\n\n2 4\n",
             "2 3\n1 -2\n2 3\n", "2 3\n1 2\n2 three\n", "2 3\n1 2.5\n2 3\n", "2 3\n1 2\n1e0 3\n",
             "1 0\n1\n", "2 3 1\n1 1 2\nheavy 2 3\n", "2 3 1\n1 1 2\n-1 2 3\n",
             "1 3 1\n99999999999 1 2\n", "2 3 10\n1 2\n2 3\n1\n1\n", "2 3 10\n1 2\n2 3\n1\n1 2\n1\n",
             "2 3 11\n1 1 2\n1 2 3\n1\n1.5\n1\n", "2 3\n1 2\n2 3\n3 1\n", "1 2 10\n1 2\n1\n1\n1\n",
             "2147483647 2147483647 10\n1 2\n"),
    line = c(1L, 2L, 2L, 1L, 1L, 1L, 1L, 1L, 5L, 1L, 3L, 4L, 2L, 3L, 2L, 3L, 2L, 3L, 3L, 2L, 5L,
             5L, 5L, 4L, 5L, 2L),
    stringsAsFactors = FALSE
  )
  messages <- character()
  for (i in seq_len(nrow(cases))) {
    path <- write_raw(cases$text[i], paste0(cases$name[i], ".hgr"), dir)
    cnd <- error_of(read_hgr(path))
    in_pieces <- withr::with_options(list(velquist.hgr_chunk = 3), error_of(read_hgr(path)))
    expect_identical(conditionMessage(in_pieces), conditionMessage(cnd), label = cases$name[i])
    expect_s3_class(cnd, "velquist_hgr_error")
    expect_identical(cnd$file, path, label = cases$name[i])
    expect_identical(cnd$line, cases$line[i], label = cases$name[i])
    expect_true(startsWith(conditionMessage(cnd), paste0(path, ":", cases$line[i], ": ")),
                label = cases$name[i])
    messages[i] <- sub(dir, "<dir>", conditionMessage(cnd), fixed = TRUE)
  }
  expect_snapshot(writeLines(messages))
})

test_that("bytes outside ASCII give the reader's own error and no warning", {
  dir <- withr::local_tempdir()
  path <- file.path(dir, "binary.hgr")
  writeBin(as.raw(c(charToRaw("1 2\n"), 0xcd, 0x00, 0x0a)), path)
  warnings <- character()
  cnd <- withCallingHandlers(error_of(read_hgr(path)), warning = function(w) {
    warnings <<- c(warnings, conditionMessage(w))
    invokeRestart("muffleWarning")
  })
  expect_s3_class(cnd, "velquist_hgr_error")
  expect_identical(cnd$line, 2L)
  expect_identical(warnings, character())
})

test_that("hostile files are refused at once, naming the file and the line", {
  skip_on_os("windows")
  dir <- withr::local_tempdir()
  # Limits lowered, so that small files reach them; pieces small, so that
  # the bounds must hold across pieces.
  withr::local_options(velquist.hgr_max_line = 64, velquist.hgr_max_skipped = 20, velquist.hgr_chunk = 16)

  dir.create(file.path(dir, "folder.hgr"))
  fifo <- file.path(dir, "fifo.hgr")
  has_fifo <- system2("mkfifo", shQuote(fifo), stdout = FALSE, stderr = FALSE) == 0L && file.exists(fifo)
  writeBin(c(charToRaw("2 3\n1 2"), as.raw(0), charToRaw(" 3\n2 3\n")), file.path(dir, "nul.hgr"))
  write_raw(paste0("1 2\n", strrep("1 ", 40), "\n"), "long_line.hgr", dir)
  write_raw(paste0("1 2\n", strrep("1", 100), "\n"), "long_value.hgr", dir)
  write_raw(paste0("1 2\n1 2\n", strrep("\n", 100)), "blank_lines.hgr", dir)
  write_raw(paste0(strrep("% say\n", 30), "1 2\n1 2\n"), "no_header_soon.hgr", dir)
  # A header of words is refused at its first, not once its line has ended.
  write_raw(paste0("1 ", strrep("x ", 20), "\n1\n"), "words_header.hgr", dir)

  cases <- data.frame(
    name = c("folder.hgr", "fifo.hgr", "/dev/zero", "nul.hgr",
             "long_line.hgr", "long_value.hgr", "blank_lines.hgr", "no_header_soon.hgr", "words_header.hgr"),
    line = c(NA, NA, NA, 2L, 2L, 2L, 24L, 21L, 1L),
    problem = c("a folder", "FIFO", "character device", "NUL byte",
                "longer than 64 bytes", "longer than 64 bytes", "more than 21 blank or comment lines",
                "no header line", "expected the number of vertices (a whole number), found 'x'"),
    stringsAsFactors = FALSE
  )
  if (!has_fifo) cases <- cases[cases$name != "fifo.hgr", ]
  messages <- character()
  for (i in seq_len(nrow(cases))) {
    path <- if (startsWith(cases$name[i], "/")) cases$name[i] else file.path(dir, cases$name[i])
    cnd <- error_of(read_hgr(path))
    expect_s3_class(cnd, "velquist_hgr_error")
    expect_identical(cnd$file, path, label = cases$name[i])
    expect_identical(cnd$line, cases$line[i], label = cases$name[i])
    where <- if (is.na(cases$line[i])) path else paste0(path, ":", cases$line[i])
    expect_true(startsWith(conditionMessage(cnd), paste0(where, ": ")), label = cases$name[i])
    expect_match(conditionMessage(cnd), cases$problem[i], fixed = TRUE, label = cases$name[i])
    # (Not every system can make a FIFO, so its message is left out.)
    if (cases$name[i] != "fifo.hgr") messages <- c(messages, sub(dir, "<dir>", conditionMessage(cnd), fixed = TRUE))
  }
  expect_snapshot(writeLines(messages))
})

test_that("compressed files are checked to the end of their data", {
  skip_on_os("windows")
  dir <- withr::local_tempdir()
  # One edge of 20,000 vertices: cut anywhere, the data left still reads as
  # a hypergraph, of fewer vertices.
  text <- paste0("1 20000\n", paste(1:20000, collapse = " "), "\n")
  compressed <- function(kind) {
    path <- file.path(dir, paste0("whole.", kind))
    con <- switch(kind, gz = gzfile(path, "wb"), bz2 = bzfile(path, "wb"), xz = xzfile(path, "wb"))
    writeBin(charToRaw(text), con)
    close(con)
    readBin(path, "raw", file.size(path))
  }
  flip <- function(bytes, at) {
    bytes[at] <- xor(bytes[at], as.raw(0xff))
    bytes
  }
  gz <- compressed("gz")
  size <- length(gz)
  files <- list(
    cut.gz = gz[seq_len(size %/% 2L)],
    no_trailer.gz = gz[seq_len(size - 8L)],
    crc.gz = flip(gz, size - 6L),
    length.gz = flip(gz, size - 2L),
    garbage.gz = c(gz, charToRaw("more\n")),
    cut.bz2 = local({ bz <- compressed("bz2"); bz[seq_len(length(bz) %/% 2L)] }),
    damaged.bz2 = local({ bz <- compressed("bz2"); flip(bz, length(bz) %/% 2L) }),
    cut.xz = local({ xz <- compressed("xz"); xz[seq_len(length(xz) %/% 2L)] })
  )
  problem <- c(cut.gz = "cut short", no_trailer.gz = "cut short", crc.gz = "damaged", length.gz = "damaged",
               garbage.gz = "trailing garbage", cut.bz2 = "cut short", damaged.bz2 = "damaged",
               cut.xz = "cut short")
  messages <- character()
  for (name in names(files)) {
    kind <- c(gz = "gzip", bz2 = "bzip2", xz = "xz")[[tools::file_ext(name)]]
    if (!nzchar(Sys.which(kind))) next
    path <- file.path(dir, name)
    writeBin(files[[name]], path)
    cnd <- error_of(read_hgr(path))
    expect_s3_class(cnd, "velquist_hgr_error")
    expect_identical(cnd$line, NA_integer_, label = name)
    expect_true(startsWith(conditionMessage(cnd), paste0(path, ": ")), label = name)
    expect_match(conditionMessage(cnd), problem[[name]], fixed = TRUE, label = name)
    # The programs' own words, at the end, vary with their versions.
    messages <- c(messages, sub(" \\([a-z0-9]+ -t: .*\\)$", "", sub(dir, "<dir>", conditionMessage(cnd), fixed = TRUE)))
  }
  skip_if(length(messages) < length(files), "a compression program is missing")
  expect_snapshot(writeLines(messages))
  for (kind in c("gz", "bz2", "xz")) {
    expect_identical(n_vertices(read_hgr(file.path(dir, paste0("whole.", kind)))), 20000L)
  }
})

test_that("a check that did not end by itself fails, and the file is not read", {
  skip_on_os("windows")
  dir <- withr::local_tempdir()
  path <- file.path(dir, "fano.hgr.gz")
  con <- gzfile(path, "wb")
  writeLines(readLines(system.file("extdata", "fano.hgr", package = "velquist")), con)
  close(con)
  # Checkers on the PATH that end by a signal, as Ctrl-C to the process
  # group or a kill would end them, having said nothing: the file itself
  # would read well.
  for (signal in c("TERM", "KILL")) {
    bin <- file.path(dir, signal)
    dir.create(bin)
    writeLines(c("#!/bin/sh", paste("kill -s", signal, "$$")), file.path(bin, "gzip"))
    Sys.chmod(file.path(bin, "gzip"), "0755")
    cnd <- withr::with_path(bin, error_of(read_hgr(path)), action = "prefix")
    expect_s3_class(cnd, "velquist_hgr_error")
    expect_match(conditionMessage(cnd),
                 paste0("^", path, ": the gzip check did not finish \\(gzip -t was stopped by signal [0-9]+\\)"),
                 label = signal)
  }
  expect_identical(n_edges(read_hgr(path)), 7L)
})

test_that("a file that may not be read says so, naming it", {
  skip_on_os("windows")
  skip_if(Sys.info()[["effective_user"]] == "root" || file.access("/root", 4L) == 0L,
          "the superuser may read any file")
  dir <- withr::local_tempdir()
  for (name in c("closed.hgr", "closed.hgr.gz")) {
    path <- write_raw("1 2\n1 2\n", name, dir)
    Sys.chmod(path, "0000")
    expect_identical(conditionMessage(error_of(read_hgr(path))),
                     paste0(path, ": cannot be opened (permission denied)"))
  }
})

test_that("a path is always a path, even one named stdin", {
  dir <- withr::local_tempdir()
  # (R's connections take the bare name "stdin" to mean the standard input.)
  # Plain or compressed, the file is read, and the standard input never.
  write_raw("1 3\n1 3\n", "stdin", dir)
  withr::local_dir(dir)
  expect_identical(read_hgr("stdin")$edges, list(c(1L, 3L)))
  con <- gzfile("packed", "wb")
  writeLines(c("1 3", "2 3"), con)
  close(con)
  file.rename("packed", "stdin")
  expect_identical(read_hgr("stdin")$edges, list(2:3))
})

test_that("a missing file or a bad path is a clear error", {
  dir <- withr::local_tempdir()
  cnd <- error_of(read_hgr(file.path(dir, "nowhere.hgr")))
  expect_s3_class(cnd, "velquist_hgr_error")
  expect_identical(cnd$line, NA_integer_)
  expect_identical(conditionMessage(cnd), paste0(file.path(dir, "nowhere.hgr"), ": no such file"))
  # Links that lead nowhere say so, a loop included.
  if (.Platform$OS.type == "unix") {
    file.symlink(file.path(dir, "nowhere.hgr"), file.path(dir, "dangling.hgr"))
    file.symlink(file.path(dir, "round.hgr"), file.path(dir, "loop.hgr"))
    file.symlink(file.path(dir, "loop.hgr"), file.path(dir, "round.hgr"))
    expect_identical(conditionMessage(error_of(read_hgr(file.path(dir, "dangling.hgr")))),
                     paste0(file.path(dir, "dangling.hgr"), ": a symbolic link to '",
                            file.path(dir, "nowhere.hgr"), "', which does not exist"))
    expect_identical(conditionMessage(error_of(read_hgr(file.path(dir, "loop.hgr")))),
                     paste0(file.path(dir, "loop.hgr"), ": a symbolic link that leads round in a loop, to no file"))
  }
  expect_snapshot(error = TRUE, {
    read_hgr(c("a.hgr", "b.hgr"))
    read_hgr(dir)
  }, transform = function(x) sub(dir, "<dir>", x, fixed = TRUE))
})

test_that("write_hgr() follows fmt, adding unit weights or dropping weights", {
  dir <- withr::local_tempdir()
  h <- hypergraph(list(c(2, 1), 3:4), n = 4)
  cases <- list(
    list(fmt = NULL, lines = c("2 4", "1 2", "3 4")),
    list(fmt = 0, lines = c("2 4", "1 2", "3 4")),
    list(fmt = 1, lines = c("2 4 1", "1 1 2", "1 3 4")),
    list(fmt = 10, lines = c("2 4 10", "1 2", "3 4", "1", "1", "1", "1")),
    list(fmt = 11, lines = c("2 4 11", "1 1 2", "1 3 4", "1", "1", "1", "1"))
  )
  for (case in cases) {
    path <- write_hgr(h, file.path(dir, "h.hgr"), fmt = case$fmt)
    expect_identical(readLines(path), case$lines, label = format(case$fmt))
  }

  weighted <- h
  weighted$edge_weights <- c(5L, 6L)
  weighted$vertex_weights <- c(1, 2, 3, 40)
  expect_identical(
    readLines(write_hgr(weighted, file.path(dir, "w.hgr"))),
    c("2 4 11", "5 1 2", "6 3 4", "1", "2", "3", "40"))
  expect_identical(
    readLines(write_hgr(weighted, file.path(dir, "w.hgr"), fmt = 1)),
    c("2 4 1", "5 1 2", "6 3 4"))
  weighted$fmt <- 10L
  expect_identical(
    readLines(write_hgr(weighted, file.path(dir, "w.hgr"))),
    c("2 4 10", "1 2", "3 4", "1", "2", "3", "40"))
})

test_that("names are not written: the format has none", {
  dir <- withr::local_tempdir()
  named <- hypergraph(list(lunch = c("ann", "bob"), trip = c("bob", "cy", "dee")),
                      vertex_names = c("ann", "bob", "cy", "dee", "eve"))
  named$edge_weights <- c(2L, 3L)
  plain <- hypergraph(list(1:2, 2:4), n = 5)
  plain$edge_weights <- c(2L, 3L)
  path <- write_hgr(named, file.path(dir, "named.hgr"))
  expect_identical(readLines(path), readLines(write_hgr(plain, file.path(dir, "plain.hgr"))))
  expect_identical(readLines(path), c("2 5 1", "2 1 2", "3 2 3 4"))
  back <- read_hgr(path)
  expect_null(back$vertex_names)
  expect_null(back$edge_names)
  expect_identical(back$edges, named$edges)
})

test_that("write_hgr() refuses what the format cannot hold", {
  dir <- withr::local_tempdir()
  empty_edge <- hypergraph(list(1:2, integer(), 2:3), n = 3)
  bad_weights <- hypergraph(list(1:2), n = 2)
  bad_weights$vertex_weights <- c(1, -1)
  expect_snapshot(error = TRUE, {
    write_hgr(empty_edge, file.path(dir, "x.hgr"))
    write_hgr(bad_weights, file.path(dir, "x.hgr"))
    write_hgr(empty_edge, file.path(dir, "x.hgr"), fmt = 2)
    write_hgr(list(1:2), file.path(dir, "x.hgr"))
  })
  # With edge weights the empty edge has a line of its own.
  path <- write_hgr(empty_edge, file.path(dir, "x.hgr"), fmt = 1)
  expect_identical(readLines(path), c("3 3 1", "1 1 2", "1", "1 2 3"))
  expect_identical(read_hgr(path)$edges, empty_edge$edges)
})

test_that("weights play no part in counting", {
  dir <- withr::local_tempdir()
  plain <- read_hgr(write_raw("3 4\n1 2\n2 3 4\n1 4\n", "plain.hgr", dir))
  weighted <- read_hgr(write_raw("3 4 11\n9 1 2\n1 2 3 4\n5 1 4\n3\n1\n4\n1\n", "weighted.hgr", dir))
  expect_identical(count_indep_exact(weighted), count_indep_exact(plain))
  set.seed(7)
  a <- count_indep(weighted, samples = 50, method = "walks")
  set.seed(7)
  b <- count_indep(plain, samples = 50, method = "walks")
  expect_identical(a, b)
})

test_that("numbers read the same whatever their leading zeros", {
  dir <- withr::local_tempdir()
  zeros <- function(k, value) paste0(strrep("0", k), value)
  plain <- read_hgr(write_raw("2 3\n1 2\n2 3\n", "plain.hgr", dir))
  for (k in c(1, 9, 10, 11, 5000)) {
    text <- paste0(zeros(k, 2), " ", zeros(k, 3), "\n", zeros(k, 1), " ", zeros(k, 2), "\n2 ", zeros(k, 3), "\n")
    expect_identical(read_hgr(write_raw(text, "zeros.hgr", dir)), plain, label = paste(k, "zeros"))
  }
  # A vertex past the count is refused however it is written.
  for (k in c(0, 5000)) {
    cnd <- error_of(read_hgr(write_raw(paste0("1 3\n1 ", zeros(k, 4), "\n"), "past.hgr", dir)))
    expect_match(conditionMessage(cnd), ":2: expected a vertex number from 1 to 3, found '", fixed = TRUE)
  }
})
