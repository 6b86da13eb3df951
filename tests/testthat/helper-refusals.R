# Runs every call of a table of inputs that must be refused, in `env`. Each
# call must end in an R error (a test failure otherwise); returns lines
# "call" / "  -> message" to pin the messages with a snapshot. The messages are
# snapshotted together so that a table reads as one transcript.
refusal_transcript <- function(calls, env = parent.frame()) {
  lines <- character(0)
  for (call in calls) {
    message <- tryCatch({
      eval(call, env)
      NULL
    }, error = conditionMessage)
    shown <- paste(deparse(call, width.cutoff = 500L), collapse = " ")
    testthat::expect(!is.null(message), paste0("`", shown, "` was not refused"))
    lines <- c(lines, shown, paste0("  -> ", message))
  }
  lines
}
