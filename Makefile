# The two commands of the project: `make run` and `make test` (see README.md).
.PHONY: run test deps-run deps-test build configure clean

run: deps-run build
	./build/xiuhe-ai

test: deps-test build
	ctest --preset default

deps-run:
	@scripts/deps.sh run

deps-test:
	@scripts/deps.sh test

configure:
	@[ -f build/build.ninja ] || cmake --preset default

build: configure
	cmake --build --preset default

clean:
	rm -rf build build-windows dist
