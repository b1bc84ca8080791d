// The glue's first lines (--extern-pre-js): the hint below has V8 compile every function of it
// while the file streams in, off the main thread, rather than each at its first call.
//# allFunctionsCalledOnLoad
