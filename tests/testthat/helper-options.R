# The tests run the particles on one thread unless they say otherwise, so
# that what they print (the cost told before a run names the threads) is the
# same on every machine; the default number of threads has tests of its own.
options(velquist.threads = 1L)
