# The library stack, from the bottom up: which folders the code of each folder may
# include. A folder's ui/ and app/ subfolders may also include the ui/ folders of what
# their folder may include. Tests, benchmarks and tests/support sit above everything.
# A lower layer that must reach a higher one declares a seam that the program installs.
set(HAB_CAPAS
  "shared:shared"
  "platform:shared platform"
  "lockdb:shared platform lockdb"
  "cloudclient:shared platform lockdb cloudclient"
  "encoders:shared platform lockdb encoders"
  "issuing:shared platform lockdb cloudclient encoders issuing"
  "encoderservice:shared platform lockdb cloudclient encoders issuing encoderservice"
  "pmslink/records:shared pmslink/records"
  "pmslink/api:shared platform lockdb cloudclient encoders issuing encoderservice pmslink/api"
  "pmslink:shared platform lockdb cloudclient encoders issuing encoderservice pmslink/api pmslink/records pmslink"
  "comlibrary:shared platform lockdb cloudclient encoders issuing encoderservice pmslink/api comlibrary"
  "proxy:shared platform pmslink/records proxy"
  "tools/watchdog:shared platform tools/watchdog"
  "tools/testclient:shared platform pmslink/records tools/testclient"
  "tools/servicioquilta:shared tools/servicioquilta"
  "tools/tapwellpeer:shared tools/tapwellpeer"
)
